// Runs the real programs the way a user does: in a pseudo-terminal whose
// output goes through libvterm (characters, colours, cursor, alternate
// screen, bell), or as a batch run with standard output on a pipe, standard
// input on /dev/null and no controlling terminal.
//
// Every wait is bounded: a program that hangs makes the test fail, never the
// suite hang.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace term {

using Duration = std::chrono::milliseconds;
inline constexpr Duration kTimeout{10000};

// How a process ended.
struct ExitInfo {
  bool Exited = false;  // false: not (yet) reaped, or killed by a signal
  int Code = -1;        // exit status when Exited
  int Signal = 0;       // terminating signal, 0 when none
};

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` as they are (no newline translation).
  void Write(std::string_view name, std::string_view bytes) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);

// PC text colour number -> the palette index the terminal shows it in, as a
// plain table (blue 1 is ANSI 4, cyan 3 is ANSI 6, red 4 is ANSI 1, ...).
inline constexpr int kAnsiIndexOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr int AnsiIndexOfPc(int pc) { return kAnsiIndexOfPc[pc & 15]; }
inline constexpr int kDefaultColour = -1;  // the terminal's default colour
inline constexpr int kOtherColour = -2;    // an RGB or out-of-range colour

inline constexpr std::string_view kBackgroundQuery = "\x1b]11;?\x1b\\";

struct PtyOptions {
  std::vector<std::string> Argv;  // Argv[0] is the executable (a path)
  std::string Cwd;
  int Rows = 25;
  int Cols = 80;
  int PixelWidth = 0;  // the window's size in pixels as TIOCGWINSZ tells it
  int PixelHeight = 0;
  std::string Lang = "C.UTF-8";
  // Bytes that are in the terminal's input queue before the program starts
  // (echo is switched off for them, so they do not show on the screen).
  std::string TypedBeforeStart;
  // The terminal type, and more environment ("NAME=value") for the child.
  // By default COLORFGBG says the background is dark, so the programs do not
  // ask and the colours do not depend on how fast an answer comes back on a
  // busy machine; a test of the background query sets Env without it.
  std::string Term = "xterm-256color";
  std::vector<std::string> Env = {"COLORFGBG=15;0"};
  // Queries the terminal answers itself instead of libvterm: when the program
  // writes Query, the terminal sends Answer (Query is not shown to libvterm,
  // so libvterm adds no answer of its own). An empty Answer is silence.
  // libvterm does not answer the background query; by default the terminal
  // says its background is black, as most terminals would. An empty list is
  // a terminal that never answers it.
  struct Answer {
    std::string Query;
    std::string Answer;
  };
  std::vector<Answer> Answers = {{std::string(kBackgroundQuery), "\x1b]11;rgb:0000/0000/0000\x1b\\"}};
  // Every answer of the terminal reaches the program this much later, as
  // over a slow link.
  Duration ReplyDelay{0};
};

// The background colour reply to the OSC 11 query ("rgb:ffff/ffff/ffff").
PtyOptions::Answer BackgroundAnswer(const std::string& colour);

// The default options for running `argv` in `dir`.
PtyOptions OptionsIn(const TempDir& dir, std::vector<std::string> argv);

struct CellInfo {
  std::string Text;  // UTF-8, " " for an empty cell
  int Foreground = kDefaultColour;  // 0..15, or kDefaultColour / kOtherColour
  int Indexed = kDefaultColour;     // the palette index 0..255, or kDefaultColour / kOtherColour
  bool Bold = false;
};

// One child on a pty, its output fed into a libvterm screen. The harness
// answers terminal queries with libvterm's replies.
class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();  // kills the child's process group if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Pumps output until `utf8` appears on the current screen.
  bool WaitForText(std::string_view utf8, Duration timeout = kTimeout);
  // Pumps output until `condition` holds.
  bool WaitUntil(const std::function<bool()>& condition, Duration timeout = kTimeout);
  // Pumps output until the pty is closed and the child is reaped.
  bool WaitForExit(Duration timeout = kTimeout);
  // Pumps output until none has come for `quiet` (at most `timeout` in all).
  void Settle(Duration quiet, Duration timeout = kTimeout);
  // Pumps output for the whole of `period`.
  void PumpFor(Duration period);
  // The terminal answers the program (at once, or after ReplyDelay).
  void Reply(std::string_view bytes);

  void Type(std::string_view bytes);
  // The window takes a new size (rows, columns and pixels, as TIOCSWINSZ
  // sets them); the kernel tells the program with SIGWINCH.
  void Resize(int rows, int cols, int pixelWidth = 0, int pixelHeight = 0);
  // Sends `sig` to the program: the direct child, or with `grandchild` the
  // child of the wrapper shell.
  bool SendSignal(int sig, bool grandchild);

  // Screen rows and columns count from 1, as the programs count them.
  std::string Row(int row) const;  // trailing blanks removed
  std::vector<std::string> Screen() const;
  std::string ScreenText() const;  // rows joined with '\n'
  // Rows that scrolled off the top of the primary screen, oldest first.
  const std::vector<std::string>& Scrollback() const { return scrollback_; }
  // The primary screen as it stood just before the alternate screen was
  // first entered (empty if it never was).
  const std::vector<std::string>& PrimaryBeforeAlt() const { return primaryBeforeAlt_; }
  CellInfo Cell(int row, int col) const;
  int CursorRow() const;
  int CursorCol() const;
  bool AltScreen() const { return altScreen_; }
  bool EverAltScreen() const { return everAltScreen_; }
  bool CursorVisible() const { return cursorVisible_; }
  int Bells() const { return bells_; }
  const std::string& Output() const { return output_; }  // every byte received

  bool Exited() const { return reaped_; }
  ExitInfo Exit() const { return exit_; }
  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }

 private:
  // One poll of the master; false when nothing came within `wait`.
  bool PumpOnce(Duration wait);
  void Feed(const char* data, std::size_t size);
  void FeedToVterm(const char* data, std::size_t size);
  void Reap(bool block);
  void SendDueReplies();
  std::string RowOf(int row) const;

  friend struct SessionCallbacks;  // libvterm's screen callbacks

  int rows_;
  int cols_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  bool reaped_ = false;
  ExitInfo exit_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::vector<std::string> scrollback_;
  std::vector<std::string> primaryBeforeAlt_;
  bool altScreen_ = false;
  bool everAltScreen_ = false;
  bool cursorVisible_ = true;
  int bells_ = 0;
  int cursorRow_ = 0;  // 0-based, as libvterm reports
  int cursorCol_ = 0;
  std::vector<PtyOptions::Answer> answers_;
  Duration replyDelay_{0};
  struct Delayed {
    std::chrono::steady_clock::time_point Due;
    std::string Bytes;
  };
  std::vector<Delayed> delayed_;
};

// Waits until the plot is on the alternate screen and the program waits for
// its key: the terminal query that follows the switch has been answered and
// the output has gone quiet. A key typed after this stays in the terminal's
// queue (the query, which reads the terminal, is over). False when the
// alternate screen never came or the program ended.
bool WaitForPlotKeyWait(PtySession& s, Duration timeout = kTimeout);

// A command line that runs `program args...` inside bash in the same
// terminal and, after the program has ended, records in `dir`:
//   .tty-before / .tty-after  the terminal settings (stty -g) around the run,
//   .status                   the program's exit status ($?),
//   .key                      one key read by the shell afterwards (empty if
//                             none came within a second).
// The shell exits with the program's status. `prelude` runs in the shell
// first (e.g. "trap '' HUP" to start the program with SIGHUP ignored).
std::vector<std::string> WrappedInShell(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const std::string& prelude = "");

struct ShellRecord {
  std::string SettingsBefore;
  std::string SettingsAfter;
  std::string Status;
  std::string Key;
  bool Complete = false;  // all four files were written
};
ShellRecord ReadShellRecord(const TempDir& dir);

struct BatchResult {
  ExitInfo Exit;
  std::string Out;  // standard output
  std::string Err;  // standard error
  bool TimedOut = false;
  double Seconds = 0;
};

// Runs `argv` in `cwd` with standard input /dev/null, standard output and
// error on pipes, in a new session without a controlling terminal.
BatchResult RunBatch(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::string& lang = "C.UTF-8", Duration timeout = kTimeout);

// Lines of `text` split at '\n' (a final '\n' ends the last line, it does not
// start another); a '\r' before the '\n' is removed when `crlf`.
std::vector<std::string> SplitLines(std::string_view text, bool crlf = false);

}  // namespace term
