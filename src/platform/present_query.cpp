/*
 * Asks the terminal which graphics it supports and reads the size of its window. QueryTerminal
 * writes the query to the console, then alternates poll and read until the device attributes
 * arrive, the time runs out or the input fails. What it reads collects in a pending buffer, from
 * which ScanQueryReplies takes whatever it can already sort into replies or keys. An unfinished
 * escape sequence stays in the buffer for the next read.
 */
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/present.h"

namespace {

constexpr char kEsc = '\x1b';
// A kitty reply longer than this is not one.
constexpr std::size_t kMaxKittyReply = 256;

// NeedMore means the bytes so far fit a reply but end too early to decide; `length` is set only
// along with Reply.
enum class Match { Reply, NotReply, NeedMore };

// ESC [ ? Ps ; Ps ... c
Match MatchAttributes(std::string_view s, std::size_t& length, QueryReplies& r) {
  if (s.size() < 2) return Match::NeedMore;
  if (s[1] != '[') return Match::NotReply;
  if (s.size() < 3) return Match::NeedMore;
  if (s[2] != '?') return Match::NotReply;
  bool sixel = false;
  int value = 0;
  bool digits = false;
  for (std::size_t i = 3; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      // Growth stops at six digits, so a long run of digits cannot overflow: 99999 still takes
      // another digit, 100000 does not.
      if (value < 100000) value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' || c == 'c') {
      // Only a whole parameter counts: ESC [ ? 62 ; 4 c reports sixel, ESC [ ? 64 c does not.
      if (digits && value == 4) sixel = true;
      value = 0;
      digits = false;
      if (c == 'c') {
        length = i + 1;
        r.Answered = true;
        r.Sixel = sixel;
        return Match::Reply;
      }
    } else {
      return Match::NotReply;
    }
  }
  return Match::NeedMore;
}

// ESC _ G <keys> ; <message> ESC \   (the answer to our query has i=31)
Match MatchKitty(std::string_view s, std::size_t& length, QueryReplies& r) {
  if (s.size() < 2) return Match::NeedMore;
  if (s[1] != '_') return Match::NotReply;
  if (s.size() < 3) return Match::NeedMore;
  if (s[2] != 'G') return Match::NotReply;
  std::size_t i = 3;
  // Without the cap, a string that never ends would give NeedMore each time and hold back the keys
  // typed after it.
  for (; i < s.size() && i < kMaxKittyReply; ++i) {
    if (s[i] == kEsc) {
      if (i + 1 >= s.size()) return Match::NeedMore;
      if (s[i + 1] != '\\') return Match::NotReply;
      std::string_view body = s.substr(3, i - 3);
      std::size_t semi = body.find(';');
      std::string_view control = body.substr(0, semi);
      std::string_view message = semi == std::string_view::npos ? "" : body.substr(semi + 1);
      // The commas keep a longer number such as i=310 from matching. A reply with another id is
      // still consumed, so it does not end up among the keys.
      bool ours = control == "i=31" || control.starts_with("i=31,") ||
                  control.find(",i=31,") != std::string_view::npos ||
                  control.ends_with(",i=31");
      if (ours && message == "OK") r.Kitty = true;
      length = i + 2;
      return Match::Reply;
    }
  }
  return i >= kMaxKittyReply ? Match::NotReply : Match::NeedMore;
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

std::string_view TerminalQuery() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
}

std::size_t ScanQueryReplies(std::string_view in, bool final, QueryReplies& replies,
                             std::string& keys) {
  std::size_t i = 0;
  while (i < in.size()) {
    if (replies.Answered) {
      keys.append(in.substr(i));
      return in.size();
    }
    if (in[i] != kEsc) {
      keys.push_back(in[i++]);
      continue;
    }
    std::string_view rest = in.substr(i);
    std::size_t length = 0;
    Match m = MatchAttributes(rest, length, replies);
    if (m == Match::NotReply) m = MatchKitty(rest, length, replies);
    if (m == Match::Reply) {
      i += length;
    } else if (m == Match::NeedMore && !final) {
      return i;
    } else {
      // Only the ESC is taken here; the bytes after it go through the loop again, so ESC [ A
      // reaches `keys` whole and in order.
      keys.push_back(in[i++]);  // an escape key, or the start of another key's sequence
    }
  }
  return i;
}

QueryReplies QueryTerminal(int fd, int timeoutMs, std::string& keys) {
  QueryReplies replies;
  ConsoleWriteRaw(TerminalQuery());
  ConsoleFlush();
  std::string pending;
  long long deadline = NowMs() + timeoutMs;
  while (!replies.Answered) {
    long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p = {fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    // The deadline is absolute, so a retry after a signal waits only for the time left.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !(p.revents & POLLIN)) break;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    pending.erase(0, ScanQueryReplies(pending, false, replies, keys));
  }
  // Flushes a sequence still held at the end, so that a lone press of Escape is not lost.
  ScanQueryReplies(pending, true, replies, keys);
  return replies;
}

TerminalWindow CurrentWindow() {
  TerminalWindow w;
  winsize ws = {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    w.Columns = ws.ws_col;
    w.Rows = ws.ws_row;
    w.PixelWidth = ws.ws_xpixel;
    w.PixelHeight = ws.ws_ypixel;
  }
  return w;
}
