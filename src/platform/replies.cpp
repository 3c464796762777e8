#include "platform/replies.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console.h"

namespace {

constexpr char kEsc = '\x1b';
// The shortest reply, ESC [ ? 1 c: fewer waiting bytes that stop growing are
// a key press, not a reply.
constexpr int kShortestReply = 5;
// How long a few waiting bytes may rest before they count as a key press.
constexpr int kSettleMs = 30;
// How long held bytes wait for their continuation: the start of an
// introducer may be a key (Alt+[ is ESC [), a started reply only a reply
// whose rest is slow in coming (a slow serial line, a busy link).
constexpr int kIntroducerMs = 150;
constexpr int kAbandonMs = 1000;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The numeric parameters of a whole CSI reply (`intro` bytes, digits and
// semicolons, the final byte): `param(index, value)` for each one given.
template <typename Param>
void CsiParameters(std::string_view reply, std::size_t intro, Param param) {
  int value = 0;
  bool digits = false;
  int index = 0;
  for (std::size_t i = intro; i < reply.size(); ++i) {
    char c = reply[i];
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      digits = true;
      continue;
    }
    if (digits) param(index, value);  // ';' or the final byte
    ++index;
    value = 0;
    digits = false;
  }
}

// The body of a whole string reply: after `intro`, before its ST or BEL.
std::string_view StringBody(std::string_view reply, std::size_t intro) {
  std::size_t end = reply.back() == '\a' ? 1 : 2;
  return reply.substr(intro, reply.size() - intro - end);
}

// ESC [ ? Ps ; Ps ... c   (primary device attributes)
void RecordAttributes(std::string_view reply, TerminalAnswers& a) {
  CsiParameters(reply, 3, [&](int, int v) { a.Sixel = a.Sixel || v == 4; });
}

// ESC [ > Pp ; Pv ; Pc c   (secondary device attributes: terminal type first)
void RecordSecondary(std::string_view reply, TerminalAnswers& a) {
  int type = -1;
  CsiParameters(reply, 3, [&](int i, int v) {
    if (i == 0) type = v;
  });
  a.TerminalType = type;
}

// ESC _ G <keys> ; <message> ESC \   (the answer to our query has i=31)
void RecordKitty(std::string_view reply, TerminalAnswers& a) {
  std::string_view body = StringBody(reply, 3);
  std::size_t semi = body.find(';');
  std::string_view control = body.substr(0, semi);
  std::string_view message = semi == std::string_view::npos ? "" : body.substr(semi + 1);
  bool ours = control == "i=31" || control.starts_with("i=31,") ||
              control.find(",i=31,") != std::string_view::npos || control.ends_with(",i=31");
  if (ours && message == "OK") a.Kitty = true;
}

// ESC [ ? 2 ; Ps ; Pw ; Ph S   (XTSMGRAPHICS on the sixel geometry, item 2:
// status 0 is success, the size in pixels follows; 3 is failure)
void RecordGraphicsGeometry(std::string_view reply, TerminalAnswers& a) {
  int values[4] = {-1, -1, -1, -1};
  int count = 0;
  CsiParameters(reply, 3, [&](int i, int v) {
    if (i < 4) values[i] = v;
    count = std::max(count, i + 1);
  });
  if (count != 4 || values[0] != 2 || values[1] != 0 || values[2] <= 0 || values[3] <= 0) return;
  a.SixelWidth = a.SixelWidth > 0 ? std::min(a.SixelWidth, values[2]) : values[2];
  a.SixelHeight = a.SixelHeight > 0 ? std::min(a.SixelHeight, values[3]) : values[3];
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

// ESC ] 11 ; rgb:R/G/B ST   (also rgba:R/G/B/A; ST is ESC \ or BEL). A reply
// that names no colour we read ("?") tells nothing.
void RecordColour(std::string_view reply, TerminalAnswers& a) {
  std::string_view colourText = StringBody(reply, 5);
  std::size_t colon = colourText.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view kind = colourText.substr(0, colon);
  if (kind != "rgb" && kind != "rgba") return;
  std::string_view rest = colourText.substr(colon + 1);
  std::uint16_t c[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!ParseComponent(part, c[i])) return;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  a.Colour = true;
  a.Red = c[0];
  a.Green = c[1];
  a.Blue = c[2];
}

// How a reply goes on after its introducer: CSI parameters (digits and
// semicolons) up to a final byte, or a string of printable characters up to
// ST (ESC \), or BEL where the kind allows it.
enum class Form { Csi, String };

struct ReplyKind {
  std::string_view Introducer;  // from ESC up to the body
  Form Shape;
  char Final;         // Csi: the final byte
  bool BelEnds;       // String: BEL ends it as ST does
  std::size_t Cap;    // the longest whole reply taken (introducer and end included)
  bool ClosesQuery;   // the primary attributes: counts down AttributesAwaited
  void (*Record)(std::string_view reply, TerminalAnswers&);  // what a whole reply says
};

// Every reply kind the queries ask for. To add one: a row here and a Record
// function that reads the whole reply (and, where it tells something new, a
// field in TerminalAnswers). CSI kinds may share an introducer and then differ
// in their final byte (ESC [ ? ... c and ESC [ ? ... S would both be read);
// a string kind has an introducer of its own; no introducer may be the start
// of another's. Every query still ends with the primary attributes request.
constexpr ReplyKind kKinds[] = {
    {"\x1b[?", Form::Csi, 'c', false, 128, true, RecordAttributes},
    {"\x1b[?", Form::Csi, 'S', false, 64, false, RecordGraphicsGeometry},
    {"\x1b[>", Form::Csi, 'c', false, 128, false, RecordSecondary},
    {"\x1b_G", Form::String, 0, false, 256, false, RecordKitty},
    {"\x1b]11;", Form::String, 0, true, 256, false, RecordColour},
};
constexpr unsigned kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr unsigned kAllKinds = (1u << kKindCount) - 1;
static_assert(kKindCount <= 8 * sizeof(unsigned), "one bit a kind in ReplyScanner::Kinds");

bool Has(unsigned kinds, unsigned k) { return (kinds >> k) & 1u; }

const ReplyKind& FirstKind(unsigned kinds) {
  unsigned k = 0;
  while (!Has(kinds, k)) ++k;
  return kKinds[k];
}

std::size_t CapOf(unsigned kinds) {
  std::size_t cap = 0;
  for (unsigned k = 0; k < kKindCount; ++k)
    if (Has(kinds, k)) cap = std::max(cap, kKinds[k].Cap);
  return cap;
}

void CountDown(TerminalAnswers& a) {
  if (a.AttributesAwaited > 0) --a.AttributesAwaited;
  if (a.AttributesAwaited == 0) a.Attributes = true;
}

void Reset(ReplyScanner& s) {
  s.State = ReplyState::Idle;
  s.Held.clear();
  s.Kinds = 0;
  s.EscInString = false;
}

void Complete(ReplyScanner& s, const ReplyKind& kind, TerminalAnswers& a) {
  if (kind.ClosesQuery) CountDown(a);
  kind.Record(s.Held, a);
  Reset(s);
}

// The reply broke off: its bytes are dropped up to where its form ends.
void Break(ReplyScanner& s) {
  s.BrokenString = FirstKind(s.Kinds).Shape == Form::String;
  s.State = ReplyState::Broken;
  s.Held.clear();
  s.EscInString = false;
}

// A broken reply ends here.
void EndBroken(ReplyScanner& s) {
  Reset(s);
  ++s.Dropped;
}

void Step(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys);

// An ESC that ended the reply before it begins a sequence of its own, and
// `c` comes after it.
void Restart(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys) {
  Step(s, kEsc, a, keys);
  Step(s, c, a, keys);
}

void StepIntroducer(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys) {
  std::size_t n = s.Held.size();
  unsigned match = 0, whole = 0;
  for (unsigned k = 0; k < kKindCount; ++k) {
    std::string_view intro = kKinds[k].Introducer;
    if (!Has(s.Kinds, k) || n >= intro.size() || intro[n] != c) continue;
    match |= 1u << k;
    if (intro.size() == n + 1) whole |= 1u << k;
  }
  if (!match) {
    // No reply has this byte here: what was held was typed.
    keys.append(s.Held);
    Reset(s);
    Step(s, c, a, keys);
    return;
  }
  s.Held.push_back(c);
  s.Kinds = match;
  if (whole) {
    s.Kinds = whole;
    s.State = ReplyState::Body;
  }
}

void StepCsiBody(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys) {
  if ((c >= '0' && c <= '9') || c == ';') {
    s.Held.push_back(c);
    return;
  }
  if (c >= 0x40 && c <= 0x7e) {
    for (unsigned k = 0; k < kKindCount; ++k) {
      if (Has(s.Kinds, k) && kKinds[k].Final == c) {
        s.Held.push_back(c);
        Complete(s, kKinds[k], a);
        return;
      }
    }
    EndBroken(s);  // a whole CSI sequence, of no kind we read
    return;
  }
  if (c == kEsc) {
    EndBroken(s);
    Step(s, c, a, keys);
    return;
  }
  Break(s);  // a byte we do not read, or a control character inside
}

void StepStringBody(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys) {
  const ReplyKind& kind = FirstKind(s.Kinds);
  if (s.EscInString) {
    s.EscInString = false;
    if (c == '\\') {
      s.Held.push_back(c);
      Complete(s, kind, a);
      return;
    }
    EndBroken(s);
    Restart(s, c, a, keys);
    return;
  }
  if (c == kEsc) {
    s.EscInString = true;
    s.Held.push_back(c);
    return;
  }
  if (c == '\a' && kind.BelEnds) {
    s.Held.push_back(c);
    Complete(s, kind, a);
    return;
  }
  if (c >= 0x20 && c <= 0x7e) {
    s.Held.push_back(c);
    return;
  }
  Break(s);
}

void StepBroken(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys) {
  if (!s.BrokenString) {
    if (c >= 0x40 && c <= 0x7e) {
      // Too long or malformed, it is still the terminal's answer to the query.
      for (unsigned k = 0; k < kKindCount; ++k)
        if (Has(s.Kinds, k) && kKinds[k].Final == c && kKinds[k].ClosesQuery) CountDown(a);
      EndBroken(s);
    } else if (c == kEsc) {
      EndBroken(s);
      Step(s, c, a, keys);
    }
    return;
  }
  if (s.EscInString) {
    s.EscInString = false;
    EndBroken(s);
    if (c != '\\') Restart(s, c, a, keys);
    return;
  }
  if (c == kEsc) {
    s.EscInString = true;
  } else if (c == '\a' && FirstKind(s.Kinds).BelEnds) {
    EndBroken(s);
  }
}

void Step(ReplyScanner& s, char c, TerminalAnswers& a, std::string& keys) {
  switch (s.State) {
    case ReplyState::Idle:
      if (a.Attributes || c != kEsc) {
        keys.push_back(c);  // after the closing reply every byte is a key
        return;
      }
      s.State = ReplyState::Introducer;
      s.Held.assign(1, c);
      s.Kinds = kAllKinds;
      return;
    case ReplyState::Introducer:
      StepIntroducer(s, c, a, keys);
      return;
    case ReplyState::Body:
      if (s.Held.size() >= CapOf(s.Kinds)) {
        // No room left for this byte: too long to be a reply of its kind.
        Break(s);
        StepBroken(s, c, a, keys);
        return;
      }
      if (FirstKind(s.Kinds).Shape == Form::Csi) {
        StepCsiBody(s, c, a, keys);
      } else {
        StepStringBody(s, c, a, keys);
      }
      return;
    case ReplyState::Broken:
      StepBroken(s, c, a, keys);
      return;
  }
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The recogniser shared by the queries and the late-reply recogniser: a
// reply cut off when a query stops waiting is finished here later.
ReplyScanner g_late;
int g_outstanding = 0;

int Waiting(int fd) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

// Held bytes that waited long enough for their continuation.
void ExpireHeld(std::string& keys) {
  if (g_late.State == ReplyState::Idle) return;
  int limit = g_late.State == ReplyState::Introducer ? kIntroducerMs : kAbandonMs;
  if (NowMs() - g_late.LastByteMs >= limit) EndReplies(g_late, keys);
}

}  // namespace

void FeedReplies(ReplyScanner& scanner, std::string_view in, TerminalAnswers& answers,
                 std::string& keys) {
  if (in.empty()) return;
  for (char c : in) Step(scanner, c, answers, keys);
  scanner.LastByteMs = NowMs();
}

void EndReplies(ReplyScanner& scanner, std::string& keys) {
  if (scanner.State == ReplyState::Introducer) keys.append(scanner.Held);
  else if (scanner.State != ReplyState::Idle) ++scanner.Dropped;
  Reset(scanner);
}

std::size_t ScanReplies(std::string_view in, bool final, TerminalAnswers& answers, std::string& keys) {
  ReplyScanner s;
  FeedReplies(s, in, answers, keys);
  if (final) {
    EndReplies(s, keys);
    return in.size();
  }
  bool held = s.State == ReplyState::Introducer || s.State == ReplyState::Body;
  return held ? in.size() - s.Held.size() : in.size();
}

ReplyMatch MatchReply(std::string_view s, std::size_t& length, TerminalAnswers& answers) {
  if (s.empty() || s[0] != kEsc) return ReplyMatch::NotReply;
  ReplyScanner scanner;
  std::string keys;
  for (std::size_t i = 0; i < s.size(); ++i) {
    Step(scanner, s[i], answers, keys);
    if (!keys.empty()) return ReplyMatch::NotReply;
    if (scanner.State != ReplyState::Idle) continue;
    length = i + 1;
    return scanner.Dropped > 0 ? ReplyMatch::Broken : ReplyMatch::Reply;
  }
  if (scanner.State == ReplyState::Broken) {
    length = s.size();
    return ReplyMatch::Broken;
  }
  return ReplyMatch::NeedMore;
}

TerminalAnswers AskTerminal(int fd, std::string_view query, int timeoutMs, std::string& keys) {
  TerminalAnswers a;
  if (!ConsoleEscapes() || fd < 0) return a;
  ConsoleWriteRaw(query);
  ConsoleFlush();
  ++g_outstanding;
  a.AttributesAwaited = g_outstanding;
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
    FeedReplies(g_late, std::string_view(buf, static_cast<std::size_t>(n)), a, keys);
  }
  // A lone ESC is the Escape key; anything else cut off stays held.
  if (g_late.State == ReplyState::Introducer && g_late.Held.size() == 1) EndReplies(g_late, keys);
  g_outstanding = a.AttributesAwaited;
  return a;
}

int RepliesOutstanding() { return g_outstanding; }

void DropLateReplies(int fd, std::string& keys) {
  if (g_outstanding <= 0 || fd < 0) return;
  int n = Waiting(fd);
  if (n <= 0) {
    ExpireHeld(keys);
    return;
  }
  if (g_late.State == ReplyState::Idle && n < kShortestReply) {
    // A reply arrives in one piece as a rule, or at least keeps coming; a
    // key press is a few bytes that then rest.
    long long deadline = NowMs() + kSettleMs;
    while (n < kShortestReply) {
      if (NowMs() >= deadline) return;  // a key press: leave it for whoever waits
      ::usleep(2000);
      int now = Waiting(fd);
      if (now > n) {
        n = now;
        deadline = NowMs() + kSettleMs;
      }
    }
  }
  TerminalAnswers a;
  a.AttributesAwaited = g_outstanding;
  char buf[512];
  while (n > 0 && !a.Attributes) {
    ssize_t got = ::read(fd, buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf)));
    if (got <= 0) break;
    FeedReplies(g_late, std::string_view(buf, static_cast<std::size_t>(got)), a, keys);
    n -= static_cast<int>(got);
  }
  g_outstanding = a.AttributesAwaited;
}

int LateReplyDueMs() {
  if (g_outstanding <= 0 || g_late.State == ReplyState::Idle) return -1;
  int limit = g_late.State == ReplyState::Introducer ? kIntroducerMs : kAbandonMs;
  long long due = g_late.LastByteMs + limit - NowMs();
  return due < 0 ? 0 : static_cast<int>(due);
}

void ForgetRepliesForTest() {
  g_outstanding = 0;
  g_late = ReplyScanner();
}
