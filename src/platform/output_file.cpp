#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/fault.h"

namespace {

// The temporary files now open, for the exit actions: a fatal fault or a
// terminating signal must not leave one behind. Each entry is filled before
// it is marked used, so the signal handler never sees half a name.
struct PendingRemoval {
  volatile std::sig_atomic_t Used = 0;
  int DirFd = -1;
  char Name[NAME_MAX + 1] = {};
};
constexpr int kSlots = 4;
PendingRemoval g_pending[kSlots];

// Async-signal-safe: runs from ExitProcess, FatalFault and the handler of
// SIGTERM/SIGHUP.
void RemoveTemporaryFiles() {
  for (PendingRemoval& p : g_pending)
    if (p.Used) ::unlinkat(p.DirFd, p.Name, 0);
}

int ClaimSlot(int dirFd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    PendingRemoval& p = g_pending[i];
    if (p.Used) continue;
    p.DirFd = dirFd;
    std::memcpy(p.Name, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    p.Used = 1;
    return i;
  }
  return -1;
}

void ReleaseSlot(OutputFile& file) {
  if (file.Slot < 0) return;
  g_pending[file.Slot].Used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  file.Slot = -1;
}

// Six letters or digits that make a temporary name unlikely to be taken.
std::string RandomSuffix() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    unsigned long mix = static_cast<unsigned long>(t.tv_nsec) * 2654435761u ^
                        static_cast<unsigned long>(::getpid()) << 16 ^
                        static_cast<unsigned long>(t.tv_sec);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      mix ^= mix >> 29;
    }
  }
  std::string s;
  for (unsigned char b : bytes) s.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  return s;
}

void CloseDir(OutputFile& file) {
  if (file.DirFd >= 0) ::close(file.DirFd);
  file.DirFd = -1;
}

// What stands at the name may be replaced: nothing, a link (replaced, never
// followed), or a file that may be written; not a directory, and not a file
// its owner has made read-only.
// `replaced` tells whether a file stands there whose permissions and owner
// the new one takes over (`st`).
bool NameMayBeReplaced(int dirFd, const std::string& name, struct stat& st, bool& replaced) {
  replaced = false;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  if (S_ISLNK(st.st_mode)) return true;
  if (::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  replaced = S_ISREG(st.st_mode);
  return true;
}

// The new file is the old one's successor: its owner and group where the
// system lets us give them (root, or a group we are in), else ours; its
// permission bits exactly, whatever the umask. Set-user-ID, set-group-ID and
// sticky bits are not carried over.
void TakeOver(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Ours, as any file we create.
  }
  ::fchmod(fd, old.st_mode & 0777);
}

}  // namespace

OutputFile::~OutputFile() { DiscardOutputFile(*this); }

bool CreateOutputFile(OutputFile& file, std::string_view path) {
  DiscardOutputFile(file);
  const std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
  file.Name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (file.Name.empty()) return false;
  file.DirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file.DirFd < 0) return false;
  struct stat old;
  bool replaced = false;
  if (!NameMayBeReplaced(file.DirFd, file.Name, old, replaced)) {
    CloseDir(file);
    return false;
  }
  // Never readable by more than the old file was, not even for a moment.
  const mode_t mode = replaced ? (old.st_mode & 0666) : 0666;
  // A hidden name beside the real one, in the same folder so that the
  // rename cannot cross file systems.
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.TempName = "." + file.Name + "." + RandomSuffix();
    int fd;
    do {
      fd = ::openat(file.DirFd, file.TempName.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      if (replaced) TakeOver(fd, old);
      file.Fd = fd;
      AtProcessEnd(RemoveTemporaryFiles);
      file.Slot = ClaimSlot(file.DirFd, file.TempName);
      return true;
    }
    if (errno != EEXIST) break;
  }
  file.TempName.clear();
  CloseDir(file);
  return false;
}

bool WriteOutputFile(OutputFile& file, const void* data, std::size_t size) {
  if (file.Fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(file.Fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

OutputCommit CommitOutputFile(OutputFile& file) {
  if (file.Fd < 0) return OutputCommit::WriteFailed;
  const int fd = file.Fd;
  file.Fd = -1;
  if (::close(fd) != 0) {
    DiscardOutputFile(file);
    return OutputCommit::WriteFailed;
  }
  if (::renameat(file.DirFd, file.TempName.c_str(), file.DirFd, file.Name.c_str()) != 0) {
    DiscardOutputFile(file);
    return OutputCommit::NameRefused;
  }
  ReleaseSlot(file);
  file.TempName.clear();
  CloseDir(file);
  return OutputCommit::Done;
}

void DiscardOutputFile(OutputFile& file) {
  if (file.Fd >= 0) ::close(file.Fd);
  file.Fd = -1;
  if (!file.TempName.empty() && file.DirFd >= 0) ::unlinkat(file.DirFd, file.TempName.c_str(), 0);
  ReleaseSlot(file);
  file.TempName.clear();
  CloseDir(file);
}
