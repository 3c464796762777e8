#include "platform/replies.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace {

constexpr char kEsc = '\x1b';
// A kitty or colour reply longer than this is not one.
constexpr std::size_t kMaxStringReply = 256;
// The shortest reply, ESC [ ? 1 c: fewer waiting bytes that stay fewer are a
// key press, not a reply.
constexpr int kShortestReply = 5;
// How long a few waiting bytes may take to grow into a reply, and how long
// the rest of a reply cut off in transit may take.
constexpr int kSettleMs = 30;
constexpr int kRestMs = 150;

int g_outstanding = 0;

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Parameters of a CSI reply: digits and semicolons up to `final`.
// ESC [ <leader> Ps ; Ps ... <final>; calls `param(index, value)` for each.
template <typename Param>
ReplyMatch MatchCsi(std::string_view s, char leader, char final, std::size_t& length, Param param) {
  if (s.size() < 2) return ReplyMatch::NeedMore;
  if (s[1] != '[') return ReplyMatch::NotReply;
  if (s.size() < 3) return ReplyMatch::NeedMore;
  if (s[2] != leader) return ReplyMatch::NotReply;
  int value = 0;
  bool digits = false;
  int index = 0;
  for (std::size_t i = 3; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' || c == final) {
      if (digits) param(index, value);
      ++index;
      value = 0;
      digits = false;
      if (c == final) {
        length = i + 1;
        return ReplyMatch::Reply;
      }
    } else {
      return ReplyMatch::NotReply;
    }
  }
  return ReplyMatch::NeedMore;
}

// ESC [ ? Ps ; Ps ... c   (primary device attributes)
ReplyMatch MatchAttributes(std::string_view s, std::size_t& length, TerminalAnswers& a) {
  bool sixel = false;
  ReplyMatch m = MatchCsi(s, '?', 'c', length, [&](int, int v) { sixel = sixel || v == 4; });
  if (m == ReplyMatch::Reply) {
    a.Sixel = a.Sixel || sixel;
    if (a.AttributesAwaited > 0) --a.AttributesAwaited;
    if (a.AttributesAwaited == 0) a.Attributes = true;
  }
  return m;
}

// ESC [ > Pp ; Pv ; Pc c   (secondary device attributes: terminal type first)
ReplyMatch MatchSecondary(std::string_view s, std::size_t& length, TerminalAnswers& a) {
  int type = -1;
  ReplyMatch m = MatchCsi(s, '>', 'c', length, [&](int i, int v) {
    if (i == 0) type = v;
  });
  if (m == ReplyMatch::Reply) a.TerminalType = type;
  return m;
}

// A string reply ESC <intro> ... ESC \ (or BEL where `bel`): the body's
// extent in `body`; only printable characters inside.
ReplyMatch MatchString(std::string_view s, char intro, bool bel, std::size_t& length,
                       std::string_view& body) {
  if (s.size() < 2) return ReplyMatch::NeedMore;
  if (s[1] != intro) return ReplyMatch::NotReply;
  for (std::size_t i = 2; i < s.size() && i < kMaxStringReply; ++i) {
    char c = s[i];
    if (c == kEsc) {
      if (i + 1 >= s.size()) return ReplyMatch::NeedMore;
      if (s[i + 1] != '\\') return ReplyMatch::NotReply;
      body = s.substr(2, i - 2);
      length = i + 2;
      return ReplyMatch::Reply;
    }
    if (bel && c == '\a') {
      body = s.substr(2, i - 2);
      length = i + 1;
      return ReplyMatch::Reply;
    }
    if (c < 0x20 || c > 0x7e) return ReplyMatch::NotReply;
  }
  return s.size() >= kMaxStringReply ? ReplyMatch::NotReply : ReplyMatch::NeedMore;
}

// ESC _ G <keys> ; <message> ESC \   (the answer to our query has i=31)
ReplyMatch MatchKitty(std::string_view s, std::size_t& length, TerminalAnswers& a) {
  std::string_view body;
  if (s.size() >= 3 && s[1] == '_' && s[2] != 'G') return ReplyMatch::NotReply;
  ReplyMatch m = MatchString(s, '_', false, length, body);
  if (m != ReplyMatch::Reply) return m;
  if (body.empty() || body[0] != 'G') return ReplyMatch::NotReply;
  body.remove_prefix(1);
  std::size_t semi = body.find(';');
  std::string_view control = body.substr(0, semi);
  std::string_view message = semi == std::string_view::npos ? "" : body.substr(semi + 1);
  bool ours = control == "i=31" || control.starts_with("i=31,") ||
              control.find(",i=31,") != std::string_view::npos || control.ends_with(",i=31");
  if (ours && message == "OK") a.Kitty = true;
  return m;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One colour component of 1 to 4 hex digits, scaled to 16 bits.
bool ParseComponent(std::string_view hex, std::uint16_t& out) {
  if (hex.empty() || hex.size() > 4) return false;
  unsigned value = 0;
  for (char c : hex) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  unsigned max = (1u << (4 * hex.size())) - 1;
  out = static_cast<std::uint16_t>((value * 65535u + max / 2) / max);
  return true;
}

// ESC ] 11 ; rgb:R/G/B ST   (also rgba:R/G/B/A; ST is ESC \ or BEL)
ReplyMatch MatchColour(std::string_view s, std::size_t& length, TerminalAnswers& a) {
  constexpr std::string_view kIntro = "\x1b]11;";
  std::size_t common = std::min(s.size(), kIntro.size());
  if (s.substr(0, common) != kIntro.substr(0, common)) return ReplyMatch::NotReply;
  std::string_view body;
  ReplyMatch m = MatchString(s, ']', true, length, body);
  if (m != ReplyMatch::Reply) return m;
  std::string_view colourText = body.substr(3);  // after "11;"
  std::size_t colon = colourText.find(':');
  if (colon == std::string_view::npos) return m;  // a reply, but no colour we read
  std::string_view kind = colourText.substr(0, colon);
  if (kind != "rgb" && kind != "rgba") return m;
  std::string_view rest = colourText.substr(colon + 1);
  std::uint16_t c[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!ParseComponent(part, c[i])) return m;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  a.Colour = true;
  a.Red = c[0];
  a.Green = c[1];
  a.Blue = c[2];
  return m;
}

int Waiting(int fd) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

// Waits until `fd` has input or `ms` have passed; false on timeout or error.
bool WaitForInput(int fd, int ms) {
  long long deadline = NowMs() + ms;
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & POLLIN);
  }
}

// Reads exactly what is waiting (at most `limit` bytes): never blocks.
bool ReadWaiting(int fd, std::string& into, int limit) {
  int n = Waiting(fd);
  if (n <= 0) return false;
  if (n > limit) n = limit;
  char buf[512];
  if (n > static_cast<int>(sizeof buf)) n = sizeof buf;
  ssize_t got = ::read(fd, buf, static_cast<std::size_t>(n));
  if (got <= 0) return false;
  into.append(buf, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

ReplyMatch MatchReply(std::string_view s, std::size_t& length, TerminalAnswers& a) {
  if (s.empty() || s[0] != kEsc) return ReplyMatch::NotReply;
  bool needMore = false;
  for (auto match : {MatchAttributes, MatchSecondary, MatchKitty, MatchColour}) {
    ReplyMatch m = match(s, length, a);
    if (m == ReplyMatch::Reply) return m;
    if (m == ReplyMatch::NeedMore) needMore = true;
  }
  return needMore ? ReplyMatch::NeedMore : ReplyMatch::NotReply;
}

std::size_t ScanReplies(std::string_view in, bool final, TerminalAnswers& a, std::string& keys) {
  std::size_t i = 0;
  while (i < in.size()) {
    if (a.Attributes) {
      keys.append(in.substr(i));
      return in.size();
    }
    if (in[i] != kEsc) {
      keys.push_back(in[i++]);
      continue;
    }
    std::size_t length = 0;
    ReplyMatch m = MatchReply(in.substr(i), length, a);
    if (m == ReplyMatch::Reply) {
      i += length;
    } else if (m == ReplyMatch::NeedMore && !final) {
      return i;
    } else {
      keys.push_back(in[i++]);  // an escape key, or the start of another key's sequence
    }
  }
  return i;
}

TerminalAnswers AskTerminal(int fd, std::string_view query, int timeoutMs, std::string& keys) {
  TerminalAnswers a;
  if (!ConsoleEscapes() || fd < 0) return a;
  ConsoleWriteRaw(query);
  ConsoleFlush();
  ++g_outstanding;
  a.AttributesAwaited = g_outstanding;
  std::string pending;
  long long deadline = NowMs() + timeoutMs;
  while (!a.Attributes) {
    long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p = {fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || !(p.revents & POLLIN)) break;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    pending.erase(0, ScanReplies(pending, false, a, keys));
  }
  ScanReplies(pending, true, a, keys);
  g_outstanding = a.AttributesAwaited;
  return a;
}

int RepliesOutstanding() { return g_outstanding; }

void DropLateReplies(int fd, std::string& keys) {
  if (g_outstanding <= 0 || fd < 0) return;
  int n = Waiting(fd);
  if (n <= 0) return;
  if (n < kShortestReply) {
    // A reply arrives in one piece as a rule; give a cut one a moment.
    long long deadline = NowMs() + kSettleMs;
    while (n < kShortestReply) {
      long long left = deadline - NowMs();
      if (left <= 0) return;  // a key press: leave it for whoever waits
      ::usleep(2000);
      n = Waiting(fd);
    }
  }
  TerminalAnswers a;
  a.AttributesAwaited = g_outstanding;
  std::string in;
  if (!ReadWaiting(fd, in, n)) return;
  for (;;) {
    in.erase(0, ScanReplies(in, false, a, keys));
    if (in.empty()) break;
    // The start of a reply: its rest is on the way.
    if (!WaitForInput(fd, kRestMs) || !ReadWaiting(fd, in, 512)) {
      ScanReplies(in, true, a, keys);
      break;
    }
  }
  g_outstanding = a.AttributesAwaited;
}

void ForgetRepliesForTest() { g_outstanding = 0; }
