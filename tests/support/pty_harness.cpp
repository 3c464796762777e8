/*
 * Runs programs as child processes, either on a pseudo-terminal whose output libvterm turns into a
 * readable screen, or in batch with pipes and no terminal. A session has no thread of its own:
 * output is read, and delayed replies are sent, only while one of its waiting methods pumps.
 * PumpOnce reads the bytes, Feed records them and passes them to the emulator, and the emulator's
 * callbacks update the cursor, the alternate screen flags, the bell count and the scrollback.
 * Replies to terminal queries go back to the child over the same descriptor. The end of output and
 * the end of the process are tracked apart, and WaitForExit needs both.
 */
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace term {

namespace {

using Clock = std::chrono::steady_clock;

// The ranges are those of one, two, three and four byte sequences. U+0416 takes two: 0xC0 | 0x10
// gives D0 and 0x80 | 0x16 gives 96.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The text of one cell: its characters, or a blank when it is empty. The
// right half of a wide character adds nothing.
void AppendCell(std::string& out, const VTermScreenCell& cell) {
  if (cell.chars[0] == static_cast<std::uint32_t>(-1)) return;
  if (cell.chars[0] == 0) {
    out.push_back(' ');
    return;
  }
  // A cell holds a base character and its combining marks; the list ends at a zero or when the
  // array is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    AppendUtf8(out, cell.chars[i]);
}

// Empty cells are read as blanks, so an untrimmed row would have the full screen width. Blanks the
// program itself wrote at the end of a row are lost too.
void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The default flag of a VTermColor stands beside its type, so it has to be asked for before the
// index. Indices 0 to 15 are returned as they are; higher ones and RGB colours become
// kOtherColour.
int ColourIndex(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx < 16 ? c.indexed.idx : kOtherColour;
  return kOtherColour;
}

// The pointers borrow the strings' storage, so the vector passed in must stay alive and unchanged
// until execve has used them. The closing null is the end mark execve needs.
std::vector<char*> CStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// The environment of every child: a known terminal type and locale, nothing
// inherited that could change how the programs write.
std::vector<std::string> ChildEnvironment(const std::string& lang,
                                          const std::string& termType = "xterm-256color") {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=" + termType,
                                  "LANG=" + lang};
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  // A sanitizer build's settings reach the programs too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

// A single write may take just part of the bytes, so the rest is offered again; an interrupted
// write is repeated, and any other failure gives false.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Code has a meaning only with Exited set; a child ended by a signal leaves Exited as it was and
// fills Signal instead.
ExitInfo Decode(int status) {
  ExitInfo info;
  if (WIFEXITED(status)) {
    info.Exited = true;
    info.Code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    info.Signal = WTERMSIG(status);
  }
  return info;
}

// Linux lists the children of a thread in this /proc file, and the first number is taken. With no
// child the result is -1, which SendSignal treats as no target.
pid_t FirstChildOf(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  pid_t child = -1;
  if (in >> child) return child;
  return -1;
}

// The xterm sequence that switches to the alternate screen. Feed looks for it to keep the primary
// screen, and WaitForPlotKeyWait to find where the last switch began.
constexpr std::string_view kAltScreenOn = "\x1b[?1049h";

}  // namespace

// ---------------------------------------------------------------- TempDir

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/odeterm-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable copy with its terminating
  // zero.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  // Binary mode keeps CR LF and other bytes exactly as given; an existing file is emptied first.
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
}

bool TempDir::Exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(path_ / name, ec);
}

// A file that cannot be opened reads as an empty string; callers that must tell the two apart ask
// Exists, as ReadShellRecord does.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------- PtySession

struct SessionCallbacks {
  // In these callbacks `user` is the session given to vterm_screen_set_callbacks, and returning 1
  // tells libvterm the event was handled. Positions are kept counted from 0, as libvterm has them;
  // CursorRow and CursorCol add 1.
  static int MoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* s = static_cast<PtySession*>(user);
    s->cursorRow_ = pos.row;
    s->cursorCol_ = pos.col;
    (void)visible;
    return 1;
  }
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) {
      s->altScreen_ = val->boolean;
      // Unlike altScreen_, this flag stays set after the program leaves the alternate screen, so
      // Feed stops looking for the first switch.
      if (val->boolean) s->everAltScreen_ = true;
    } else if (prop == VTERM_PROP_CURSORVISIBLE) {
      s->cursorVisible_ = val->boolean;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    std::string line;
    for (int i = 0; i < cols; ++i) AppendCell(line, cells[i]);
    TrimRight(line);
    static_cast<PtySession*>(user)->scrollback_.push_back(std::move(line));
    return 1;
  }
};

namespace {

// The entries are matched by position, so their order must be that of VTermScreenCallbacks.
// Without sb_popline, lines that went to the scrollback do not return when the screen grows.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                         // damage
    nullptr,                         // moverect
    &SessionCallbacks::MoveCursor,   // movecursor
    &SessionCallbacks::TermProp,     // settermprop
    &SessionCallbacks::Bell,         // bell
    nullptr,                         // resize
    &SessionCallbacks::PushLine,     // sb_pushline
    nullptr,                         // sb_popline
};

}  // namespace

PtySession::PtySession(const PtyOptions& options) : rows_(options.Rows), cols_(options.Cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // The callbacks are set by now, so what the reset reports about cursor and modes already reaches
  // the session.
  vterm_screen_reset(screen_, 1);

  // The child waits on `gate` until the terminal is prepared, so nothing the
  // harness sets up races with the program's own start-up.
  int gate[2];
  // Close-on-exec keeps both ends of the gate out of the program that is started.
  if (::pipe2(gate, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = ChildEnvironment(options.Lang, options.Term);
  env.insert(env.end(), options.Env.begin(), options.Env.end());
  answers_ = options.Answers;
  replyDelay_ = options.ReplyDelay;
  // Both arrays are built before the fork, so the child allocates nothing between fork and exec.
  // From here on env must not change, since envp points into it.
  std::vector<char*> argv = CStrings(options.Argv);
  std::vector<char*> envp = CStrings(env);

  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  ws.ws_xpixel = static_cast<unsigned short>(options.PixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(options.PixelHeight);
  // forkpty makes the child a session leader with the new terminal as its controlling terminal and
  // standard streams. Its pid is therefore also its process group, which the destructor uses to
  // signal the whole group.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    ::close(gate[1]);
    char c;
    // The child has closed its own copy of the writing end, so if the parent dies this read
    // returns 0 instead of waiting for ever.
    while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
    }
    // 126 tells a failed change of directory from 127, a failed exec. execve does not search PATH,
    // so the first argument has to be a path.
    if (!options.Cwd.empty() && ::chdir(options.Cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(gate[0]);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (!options.TypedBeforeStart.empty()) {
    // Echo is turned off before the bytes are written, or the terminal would copy them into the
    // output the tests look at.
    termios t;
    if (::tcgetattr(master_, &t) == 0) {
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(master_, TCSANOW, &t);
    }
    WriteAll(master_, options.TypedBeforeStart);
  }
  WriteAll(gate[1], "g");
  ::close(gate[1]);
}

// A child already reaped is not signalled, since its pid may belong to another process by now.
// Otherwise the group is killed first, which also reaches a program started by the wrapping shell,
// and the wait leaves no zombie behind.
PtySession::~PtySession() {
  if (!reaped_ && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

void PtySession::Reply(std::string_view bytes) {
  if (bytes.empty()) return;
  if (replyDelay_.count() == 0) {
    WriteAll(master_, bytes);
    return;
  }
  // The delay is the same for each reply, so the queue stays ordered by due time and
  // SendDueReplies can stop at the first entry that is not due.
  delayed_.push_back({Clock::now() + replyDelay_, std::string(bytes)});
}

void PtySession::SendDueReplies() {
  auto now = Clock::now();
  std::size_t sent = 0;
  while (sent < delayed_.size() && delayed_[sent].Due <= now) WriteAll(master_, delayed_[sent++].Bytes);
  delayed_.erase(delayed_.begin(), delayed_.begin() + static_cast<std::ptrdiff_t>(sent));
}

// Splits the data at the queries listed in answers_. The emulator gets the text around a query but
// not the query itself, or it might answer as well. For "ab", a query and "c" it sees "ab", then
// the test's answer goes out, then it sees "c".
void PtySession::FeedToVterm(const char* data, std::size_t size) {
  while (size > 0) {
    // The first query in `data` that the test answers itself.
    std::string_view rest(data, size);
    std::size_t at = std::string_view::npos;
    const PtyOptions::Answer* answer = nullptr;
    for (const PtyOptions::Answer& a : answers_) {
      std::size_t p = rest.find(a.Query);
      // npos is the largest value, so a query that is not found never wins; of two at the same
      // place the one listed first does.
      if (p < at) {
        at = p;
        answer = &a;
      }
    }
    std::size_t upto = answer ? at : size;
    vterm_input_write(vt_, data, upto);
    // The emulator's own replies are taken out before the test's answer, so answers leave in the
    // order of the queries.
    char reply[4096];
    std::size_t n;
    while ((n = vterm_output_read(vt_, reply, sizeof reply)) > 0) Reply(std::string_view(reply, n));
    if (!answer) return;
    Reply(answer->Answer);
    // A query must not be empty: it would match at 0, nothing would be skipped and the loop would
    // not end.
    std::size_t skip = upto + answer->Query.size();
    data += skip;
    size -= skip;
  }
}

void PtySession::Feed(const char* data, std::size_t size) {
  std::size_t before = output_.size();
  output_.append(data, size);
  if (!everAltScreen_) {
    // Keep the primary screen as it stands just before the first switch:
    // feed everything up to the final byte of the switch, look, then the rest.
    std::size_t from = before >= kAltScreenOn.size() ? before - kAltScreenOn.size() + 1 : 0;
    // The search goes back 7 bytes, one less than the switch is long, so a switch split over two
    // reads is still found and its last byte lies in the new data. With 100 bytes before and a
    // match at 96, that byte is at 96 + 8 - 1 - 100 = 3 in `data`.
    std::size_t at = output_.find(kAltScreenOn, from);
    if (at != std::string::npos) {
      std::size_t last = at + kAltScreenOn.size() - 1 - before;  // index in `data`
      FeedToVterm(data, last);
      primaryBeforeAlt_ = Screen();
      // The final byte completes the switch; the emulator then calls TermProp, which sets
      // everAltScreen_.
      FeedToVterm(data + last, size - last);
      return;
    }
  }
  FeedToVterm(data, size);
}

// Does at most one read and returns true only if it brought output; silence, an interruption and
// the end of output give false.
bool PtySession::PumpOnce(Duration wait) {
  SendDueReplies();
  // A queued reply shortens the wait to 5 ms, so it does not sit through a long poll after it has
  // become due.
  if (!delayed_.empty()) wait = std::min(wait, Duration(5));
  if (eof_) {
    Reap(false);
    return false;
  }
  pollfd p = {master_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (r < 0 && errno == EINTR) return false;
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) {
    Feed(buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // EIO (or 0): every slave descriptor is closed, the child has gone.
  eof_ = true;
  // The terminal can close a moment before the process can be waited for, so this attempt does not
  // block and later calls repeat it.
  Reap(false);
  return false;
}

void PtySession::Reap(bool block) {
  if (reaped_ || pid_ <= 0) return;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    exit_ = Decode(status);
  }
}

// The condition is tested before the clock, so one that already holds succeeds even with no time
// left. Once the output has ended and the child is reaped, it is tested a last time instead of
// running out the timeout.
bool PtySession::WaitUntil(const std::function<bool()>& condition, Duration timeout) {
  auto end = Clock::now() + timeout;
  while (!condition()) {
    auto left = std::chrono::duration_cast<Duration>(end - Clock::now());
    if (left.count() <= 0) return false;
    if (eof_) {
      // Nothing more can come; the screen is final.
      Reap(false);
      if (reaped_) return condition();
      ::usleep(2000);
      continue;
    }
    PumpOnce(std::min(left, Duration(50)));
  }
  return true;
}

// The screen is examined between reads, so a text written and erased within one read goes unseen.
// Rows are joined by line feeds, so a text that wraps onto the next row does not match.
bool PtySession::WaitForText(std::string_view utf8, Duration timeout) {
  std::string wanted(utf8);
  return WaitUntil([&] { return ScreenText().find(wanted) != std::string::npos; }, timeout);
}

bool PtySession::WaitForExit(Duration timeout) {
  return WaitUntil([&] { return eof_ && reaped_; }, timeout);
}

// Returns once no output has come for `quiet`, or at the end of output or the timeout, without
// saying which. The silence is counted from the call, not from earlier output.
void PtySession::Settle(Duration quiet, Duration timeout) {
  auto end = Clock::now() + timeout;
  auto lastOutput = Clock::now();
  while (Clock::now() < end && !eof_) {
    if (PumpOnce(Duration(10))) lastOutput = Clock::now();
    else if (Clock::now() - lastOutput >= quiet) return;
  }
}

// Lasts the full period even if the child has gone. Reading goes on meanwhile, so the child does
// not stall on a full terminal buffer.
void PtySession::PumpFor(Duration period) {
  auto end = Clock::now() + period;
  while (Clock::now() < end) {
    auto left = std::chrono::duration_cast<Duration>(end - Clock::now());
    if (eof_) {
      Reap(false);
      ::usleep(2000);
      continue;
    }
    // Less than a millisecond left is rounded down to 0, which would make poll return at once and
    // the loop spin.
    PumpOnce(std::max(Duration(1), std::min(left, Duration(20))));
  }
}

// The bytes pass through the terminal's input processing, so a Ctrl-C byte raises SIGINT unless
// the program has turned that off.
void PtySession::Type(std::string_view bytes) { WriteAll(master_, bytes); }

void PtySession::Resize(int rows, int cols, int pixelWidth, int pixelHeight) {
  rows_ = rows;
  cols_ = cols;
  // The emulator is resized before the terminal, because the ioctl sends the program SIGWINCH and
  // its repainting must meet the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_xpixel = static_cast<unsigned short>(pixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(pixelHeight);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

bool PtySession::SendSignal(int sig, bool grandchild) {
  pid_t target = grandchild ? FirstChildOf(pid_) : pid_;
  // Without this test a target of 0 or -1 would make kill signal the harness's own group or each
  // process it may reach.
  if (target <= 0) return false;
  return ::kill(target, sig) == 0;
}

std::string PtySession::RowOf(int row) const {
  std::string line;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    AppendCell(line, cell);
  }
  TrimRight(line);
  return line;
}

std::string PtySession::Row(int row) const {
  // Rows are counted from 1 here and from 0 in RowOf. A row outside the screen gives the same
  // empty string as a blank one.
  if (row < 1 || row > rows_) return {};
  return RowOf(row - 1);
}

std::vector<std::string> PtySession::Screen() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(RowOf(r));
  return rows;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) {
    if (r) text.push_back('\n');
    text += RowOf(r);
  }
  return text;
}

CellInfo PtySession::Cell(int row, int col) const {
  CellInfo info;
  VTermScreenCell cell;
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return info;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  AppendCell(info.Text, cell);
  // Foreground folds colours above 15 together, while Indexed keeps the number: index 208 gives
  // kOtherColour in the one and 208 in the other.
  info.Foreground = ColourIndex(cell.fg);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) info.Indexed = kDefaultColour;
  else if (VTERM_COLOR_IS_INDEXED(&cell.fg)) info.Indexed = cell.fg.indexed.idx;
  else info.Indexed = kOtherColour;
  info.Bold = cell.attrs.bold;
  return info;
}

int PtySession::CursorRow() const { return cursorRow_ + 1; }
int PtySession::CursorCol() const { return cursorCol_ + 1; }

// Waits for the alternate screen, then for the last query of the start-up, then for silence. The
// result of the second wait is ignored: a program that sends no such request is judged by the
// final test alone.
bool WaitForPlotKeyWait(PtySession& s, Duration timeout) {
  if (!s.WaitUntil([&] { return s.AltScreen(); }, timeout)) return false;
  std::size_t on = s.Output().rfind(kAltScreenOn);
  // The primary device attributes request (CSI c) ends the query.
  s.WaitUntil([&] { return s.Output().find("\x1b[c", on) != std::string::npos; }, Duration(3000));
  s.Settle(Duration(300));
  return s.AltScreen() && !s.Exited();
}

// ---------------------------------------------------------------- shell wrapper

std::vector<std::string> WrappedInShell(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const std::string& prelude) {
  // After -c bash takes the first argument as $0, so "$0" is the program and "$@" its arguments,
  // passed on unsplit. The script records the terminal settings on both sides of the run, then
  // reads for up to a second to catch a key the program left unread, and exits with the program's
  // status.
  std::string script = prelude + "\n" +
      "stty -g > .tty-before\n"
      "\"$0\" \"$@\"\n"
      "st=$?\n"
      "stty -g > .tty-after\n"
      "printf '%s' \"$st\" > .status\n"
      "k=\n"
      "IFS= read -r -s -n1 -t 1 k\n"
      "printf '%s' \"$k\" > .key\n"
      "exit $st\n";
  std::vector<std::string> argv = {"/bin/bash", "--noprofile", "--norc", "-c", script, program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

ShellRecord ReadShellRecord(const TempDir& dir) {
  ShellRecord r;
  // The .key file is written last, so all four are there once the wrapper has come to its end. An
  // empty Key in a complete record means that no key was left over.
  r.Complete = dir.Exists(".tty-before") && dir.Exists(".tty-after") && dir.Exists(".status") &&
               dir.Exists(".key");
  r.SettingsBefore = ReadFileBytes(dir / ".tty-before");
  r.SettingsAfter = ReadFileBytes(dir / ".tty-after");
  r.Status = ReadFileBytes(dir / ".status");
  r.Key = ReadFileBytes(dir / ".key");
  return r;
}

// ---------------------------------------------------------------- batch runs

BatchResult RunBatch(const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& lang, Duration timeout) {
  BatchResult result;
  int out[2], err[2];
  // dup2 does not copy the close-on-exec flag, so the program keeps its three standard streams and
  // none of the original pipe ends.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> env = ChildEnvironment(lang);
  std::vector<char*> argv = CStrings(args);
  std::vector<char*> envp = CStrings(env);
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal: /dev/tty cannot be opened
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its writing ends, as an open one would keep the reads from ever seeing
  // the end. Both pipes are polled together, so a child that fills one is not stuck while the
  // other is read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = 2;
  auto end = start + timeout;
  while (open > 0) {
    auto left = std::chrono::duration_cast<Duration>(end - Clock::now());
    // On a timeout the output read so far is kept, and the kill lets the waitpid below return.
    if (left.count() <= 0) {
      result.TimedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    int r = ::poll(fds, 2, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe has the descriptor -1, which poll ignores. A hang-up can be reported without
      // POLLIN, and the read has to run then too, to find the end and close the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.Exit = Decode(status);
  result.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

// A line feed ends a line rather than separating two, so "a\n" gives one line, "a\n\n" gives "a"
// and an empty one, and an empty text gives none. Text after the last line feed counts as a line.
std::vector<std::string> SplitLines(std::string_view text, bool crlf) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string line(text.substr(start, end - start));
    // One CR at most is taken off, and without crlf it stays in the line, where a comparison shows
    // it.
    if (crlf && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

PtyOptions::Answer BackgroundAnswer(const std::string& colour) {
  // The reply has the form of an OSC 11 colour report, closed by the string terminator ESC
  // backslash; `colour` is put in as given.
  return {std::string(kBackgroundQuery), "\x1b]11;" + colour + "\x1b\\"};
}

PtyOptions OptionsIn(const TempDir& dir, std::vector<std::string> argv) {
  PtyOptions o;
  o.Argv = std::move(argv);
  o.Cwd = dir.Path();
  return o;
}

}  // namespace term
