// Output files that replace their name only when they are complete.
//
// The bytes go to a new temporary file beside the name (created with
// O_CREAT | O_EXCL, permissions 0666 & ~umask; a file it replaces passes on
// its permission bits, and its owner and group where the system allows),
// which is renamed over the name at the end. A link at the name is replaced, never followed; a write
// that fails leaves the previous file of that name untouched and removes the
// temporary file. Two runs that write the same name each leave a complete
// file: the later rename wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct OutputFile {
  int Fd = -1;         // the temporary file, -1 when none is open
  int DirFd = -1;      // the folder of the name
  std::string Name;    // the name within that folder
  std::string TempName;
  int Slot = -1;       // its entry in the removal list of the exit actions

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A file that was not committed is discarded (a stop that unwinds).
  ~OutputFile();
};

// Creates the temporary file for `path`. False when the file cannot be
// created: the folder refuses a new file, or the name is a directory or a
// file that may not be written (a read-only file stays as it is).
bool CreateOutputFile(OutputFile& file, std::string_view path);

// Writes all bytes; false on a failed write (a full disk).
bool WriteOutputFile(OutputFile& file, const void* data, std::size_t size);

// Closes the temporary file and renames it over the name. When either fails
// the temporary file is removed: a failed close is a failed write (a full
// disk), a failed rename a name that cannot be taken.
enum class OutputCommit { Done, WriteFailed, NameRefused };
OutputCommit CommitOutputFile(OutputFile& file);

// Closes and removes the temporary file, if any.
void DiscardOutputFile(OutputFile& file);
