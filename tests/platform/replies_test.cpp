// The terminal's replies among the user's keys: recognised in every form
// they come in, dropped when they come late, and no key press read for them.
#include "platform/replies.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/console.h"
#include "output/test_seams.h"

namespace {

TEST(MatchReply, TheRepliesToEveryQuery) {
  struct Case {
    const char* in;
    std::size_t length;
    bool colour;
    std::uint16_t red, green, blue;
    int type;
  };
  const Case cases[] = {
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", 25, true, 0xffff, 0xffff, 0xffff, -1},
      {"\x1b]11;rgb:0000/2b2b/3636\a", 24, true, 0, 0x2b2b, 0x3636, -1},
      {"\x1b]11;rgb:ff/80/00\x1b\\k", 19, true, 0xffff, 0x8080, 0, -1},  // 8-bit components
      {"\x1b]11;rgb:f/8/0\a", 15, true, 0xffff, 0x8888, 0, -1},
      {"\x1b]11;rgba:ffff/ffff/ffff/ffff\x1b\\", 31, true, 0xffff, 0xffff, 0xffff, -1},
      {"\x1b]11;?\x1b\\", 8, false, 0, 0, 0, -1},  // a reply that names no colour
      {"\x1b[>84;0;0c", 10, false, 0, 0, 0, 84},   // tmux
      {"\x1b[>0;100;0c", 11, false, 0, 0, 0, 0},
      {"\x1b[>c", 4, false, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    TerminalAnswers a;
    std::size_t length = 0;
    ASSERT_EQ(MatchReply(c.in, length, a), ReplyMatch::Reply) << c.in;
    EXPECT_EQ(length, c.length) << c.in;
    EXPECT_EQ(a.Colour, c.colour) << c.in;
    EXPECT_EQ(a.Red, c.red) << c.in;
    EXPECT_EQ(a.Green, c.green) << c.in;
    EXPECT_EQ(a.Blue, c.blue) << c.in;
    EXPECT_EQ(a.TerminalType, c.type) << c.in;
  }
}

// XTSMGRAPHICS answers on the sixel geometry: only a success (status 0)
// for item 2 with a size tells it; a failure, another item or a short answer
// is still a reply (no key) but tells nothing. Two answers: the smaller.
TEST(MatchReply, SixelGeometryAnswers) {
  struct Case {
    std::string in;
    int width, height;
  };
  const Case cases[] = {
      {"\x1b[?2;0;1000;1000S", 1000, 1000},
      {"\x1b[?2;0;2000;2000S", 2000, 2000},
      {"\x1b[?2;0;4096;4096S\x1b[?2;0;1280;1024S", 1280, 1024},  // current, then maximum
      {"\x1b[?2;0;800;2000S\x1b[?2;0;1000;1000S", 800, 1000},
      {"\x1b[?2;3;0S", 0, 0},          // failure
      {"\x1b[?2;3S", 0, 0},
      {"\x1b[?1;0;256S", 0, 0},        // colour registers, not the geometry
      {"\x1b[?2;0;1000S", 0, 0},       // no height
      {"\x1b[?2;0;0;1000S", 0, 0},
  };
  for (const Case& c : cases) {
    ReplyScanner s;
    TerminalAnswers a;
    std::string keys;
    FeedReplies(s, c.in + "\x1b[?62;4c", a, keys);
    EXPECT_EQ(keys, "") << c.in;
    EXPECT_EQ(s.Dropped, 0) << c.in;
    EXPECT_TRUE(a.Attributes && a.Sixel) << c.in;
    EXPECT_EQ(a.SixelWidth, c.width) << c.in;
    EXPECT_EQ(a.SixelHeight, c.height) << c.in;
  }
  // Cut anywhere, it is put together again; a broken one is dropped whole.
  const std::string whole = "\x1b[?2;0;2000;2000S\x1b[?62;4c";
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    ReplyScanner s;
    TerminalAnswers a;
    std::string keys;
    FeedReplies(s, std::string_view(whole).substr(0, cut), a, keys);
    FeedReplies(s, std::string_view(whole).substr(cut), a, keys);
    EXPECT_EQ(keys, "") << cut;
    EXPECT_EQ(a.SixelWidth, 2000) << cut;
  }
  ReplyScanner s;
  TerminalAnswers a;
  std::string keys;
  FeedReplies(s, "\x1b[?2;0;20\x03" "00;2000S\x1b[?62;4c", a, keys);
  EXPECT_EQ(a.SixelWidth, 0);
  EXPECT_EQ(s.Dropped, 1);
  EXPECT_TRUE(a.Attributes);
}

TEST(MatchReply, KeysAndCutReplies) {
  struct Case {
    const char* in;
    ReplyMatch want;
  };
  const Case cases[] = {
      {"\x1b[A", ReplyMatch::NotReply},          // arrow key
      {"\x1b[15~", ReplyMatch::NotReply},        // F5
      {"\x1b" "a", ReplyMatch::NotReply},        // Alt-a
      {"\x1b]12;rgb:0/0/0\a", ReplyMatch::NotReply},  // not the colour we ask for
      {"\x1b]11;rgb:\x03\a", ReplyMatch::Broken},     // a control inside
      {"\x1b", ReplyMatch::NeedMore},
      {"\x1b]", ReplyMatch::NeedMore},
      {"\x1b]11;rgb:ffff/ff", ReplyMatch::NeedMore},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b", ReplyMatch::NeedMore},
      {"\x1b[>84;0", ReplyMatch::NeedMore},
  };
  for (const Case& c : cases) {
    TerminalAnswers a;
    std::size_t length = 0;
    EXPECT_EQ(MatchReply(c.in, length, a), c.want) << c.in;
  }
}

// Replies of an earlier query that timed out come first: only the last
// awaited attributes reply ends this one, and all of them are dropped.
TEST(ScanReplies, EarlierQueriesRepliesAreAwaitedToo) {
  TerminalAnswers a;
  a.AttributesAwaited = 2;
  std::string keys;
  std::string in = "\x1b]11;rgb:0/0/0\a\x1b[?62;22c" "\x1b_Gi=31;OK\x1b\\\x1b[?62;4cz";
  EXPECT_EQ(ScanReplies(in, false, a, keys), in.size());
  EXPECT_TRUE(a.Attributes);
  EXPECT_TRUE(a.Kitty);
  EXPECT_TRUE(a.Sixel);
  EXPECT_EQ(keys, "z");
}

// The terminal end of a socket pair stands in for the keyboard.
struct FakeTerminal {
  int fds[2];
  std::string sink;
  FakeTerminal() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ConsoleCaptureForTest(&sink, false);
  }
  ~FakeTerminal() {
    ::close(fds[0]);
    ::close(fds[1]);
    ResetTestSeams();
  }
  int keyboard() const { return fds[0]; }
  void type(std::string_view s) const { EXPECT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size())); }
  int waiting() const {
    int n = 0;
    ::ioctl(fds[0], FIONREAD, &n);
    return n;
  }
  // A query that nobody answers in time: its reply is outstanding.
  void timedOutQuery() {
    std::string keys;
    TerminalAnswers a = AskTerminal(keyboard(), "\x1b[c", 20, keys);
    EXPECT_FALSE(a.Attributes);
    EXPECT_EQ(RepliesOutstanding(), 1);
  }
};

TEST(DropLateReplies, LateRepliesAreDroppedAndKeysReadPastKept) {
  struct Case {
    const char* name;
    std::string late;
    std::string keys;   // what the drop had to read past
    int leftWaiting;    // bytes still unread
    int outstanding;
  };
  const Case cases[] = {
      {"AttributesReply", "\x1b[?62;22c", "", 0, 0},
      {"ColourThenAttributes", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[>1;2;0c\x1b[?62;22c", "", 0, 0},
      {"KeyBeforeAndAfter", "p\x1b[?1;2cq", "pq", 0, 0},
      {"OnlyTheKittyReplySoFar", "\x1b_Gi=31;OK\x1b\\", "", 0, 1},
      {"ArrowKeyIsNoReply", "\x1b[A\x1b[B", "\x1b[A\x1b[B", 0, 1},
  };
  for (const Case& c : cases) {
    FakeTerminal t;
    t.timedOutQuery();
    t.type(c.late);
    std::string keys;
    DropLateReplies(t.keyboard(), keys);
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(t.waiting(), c.leftWaiting) << c.name;
    EXPECT_EQ(RepliesOutstanding(), c.outstanding) << c.name;
  }
}

// A key press is a byte or a few; it is never read, whatever is outstanding.
TEST(DropLateReplies, AKeyPressIsLeftWaiting) {
  for (std::string key : {"k", "\x03", "\x1b", "\x1b[A"}) {
    FakeTerminal t;
    t.timedOutQuery();
    t.type(key);
    std::string keys;
    DropLateReplies(t.keyboard(), keys);
    EXPECT_EQ(keys, "");
    EXPECT_EQ(t.waiting(), static_cast<int>(key.size()));
    EXPECT_EQ(RepliesOutstanding(), 1);
  }
}

// Nothing is outstanding: nothing is read, even what looks like a reply.
TEST(DropLateReplies, NothingOutstandingReadsNothing) {
  FakeTerminal t;
  t.type("\x1b[?62;22c");
  std::string keys;
  DropLateReplies(t.keyboard(), keys);
  EXPECT_EQ(t.waiting(), 9);
}

// A late reply cut in two on the way is put together: its first part is
// held, not waited for, and the rest finishes it on a later look.
TEST(DropLateReplies, CutReplyIsPutTogether) {
  FakeTerminal t;
  t.timedOutQuery();
  t.type("\x1b[?62;");
  std::string keys;
  DropLateReplies(t.keyboard(), keys);
  EXPECT_EQ(t.waiting(), 0);
  EXPECT_EQ(RepliesOutstanding(), 1);
  EXPECT_GE(LateReplyDueMs(), 0);  // a key wait must look again
  t.type("22c");
  DropLateReplies(t.keyboard(), keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(t.waiting(), 0);
  EXPECT_EQ(RepliesOutstanding(), 0);
  EXPECT_EQ(LateReplyDueMs(), -1);
}

// The next query counts the outstanding reply: it comes first and does not
// end the new query.
TEST(AskTerminal, AwaitsTheRepliesOfAnEarlierQueryToo) {
  FakeTerminal t;
  t.timedOutQuery();
  t.type("\x1b[?62;22c\x1b]11;rgb:ffff/ffff/ffff\a\x1b[?62;22c");
  std::string keys;
  TerminalAnswers a = AskTerminal(t.keyboard(), "\x1b]11;?\x1b\\\x1b[c", 300, keys);
  EXPECT_TRUE(a.Attributes);
  EXPECT_TRUE(a.Colour);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(RepliesOutstanding(), 0);
}

// Bytes are a reply only while they match the start of one: every key, a
// lone ESC and Alt+[ included, stays a key when no more bytes come.
TEST(FeedReplies, KeysStayKeys) {
  struct Case {
    const char* name;
    std::string in;
    std::string keys;
    bool answered;
  };
  const Case cases[] = {
      {"Escape", "\x1b", "\x1b", false},
      {"AltLetter", "\x1b" "a", "\x1b" "a", false},
      {"AltBracketAtTheEnd", "\x1b[", "\x1b[", false},
      {"AltUnderscoreThenKey", "\x1b_x", "\x1b_x", false},
      {"AltBracketThenKey", "\x1b]x", "\x1b]x", false},
      {"ArrowKeys", "\x1b[A\x1b[D", "\x1b[A\x1b[D", false},
      {"FunctionKeys", "\x1bOP\x1b[15~", "\x1bOP\x1b[15~", false},
      {"EscapeBeforeTheReply", "\x1b\x1b[?6c", "\x1b", true},
      {"AfterTheClosingReplyAllIsKeys", "\x1b[?6c\x1b[?62;4c", "\x1b[?62;4c", true},
  };
  for (const Case& c : cases) {
    ReplyScanner s;
    TerminalAnswers a;
    std::string keys;
    FeedReplies(s, c.in, a, keys);
    EndReplies(s, keys);
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(a.Attributes, c.answered) << c.name;
    EXPECT_EQ(s.State, ReplyState::Idle) << c.name;
  }
}

// A reply that grows past its kind's cap or breaks its form after its
// introducer is dropped whole, never read as keys; a broken attributes reply
// is still the terminal's answer and closes the query.
TEST(FeedReplies, BrokenRepliesAreDroppedWhole) {
  using namespace std::string_literals;
  std::string manyParameters = "\x1b[?";
  for (int i = 0; i < 100000; ++i) manyParameters += "1;";
  std::string unterminated = "\x1b]11;rgb:" + std::string(100000, 'a');
  std::string longSecondary = "\x1b[>";
  for (int i = 0; i < 200; ++i) longSecondary += "84;";
  struct Case {
    const char* name;
    std::string in;
    std::string keys;
    bool answered, colour, kitty, sixel;
    int type;
  };
  const Case cases[] = {
      {"AttributesPastTheCap", manyParameters + "4c" + "z", "z", true, false, false, false, -1},
      {"UnterminatedColourThenAttributes", unterminated + "\x1b[?62c" + "k", "k", true, false, false, false, -1},
      {"NulInsideTheColour", "\x1b]11;rgb:ff\0ff/ffff/ffff\x1b\\"s + "\x1b[?62c", "", true, false,
       false, false, -1},
      {"NulInsideTheAttributes", "\x1b[?6\0" "2;4c"s + "q", "q", true, false, false, false, -1},
      {"ControlInsideTheKittyAnswer", "\x1b_Gi=31;O\x01K\x1b\\\x1b[?6c", "", true, false, false, false, -1},
      {"AnotherCsiFinal", "\x1b[?1;2$y\x1b[?6c", "", true, false, false, false, -1},
      {"ColourCutByTheNextReply", "\x1b]11;rgb:ff\x1b[?62;4c", "", true, false, false, true, -1},
      {"SecondaryPastTheCap", longSecondary + "0c\x1b[?6c", "", true, false, false, false, -1},
      {"BrokenThenWhole", "\x1b]11;\x02\a\x1b]11;rgb:ffff/ffff/ffff\a\x1b[?6c", "", true, true, false, false, -1},
  };
  for (const Case& c : cases) {
    ReplyScanner s;
    TerminalAnswers a;
    std::string keys;
    // In reads of 512 bytes, as the terminal gives them.
    for (std::size_t i = 0; i < c.in.size(); i += 512) {
      FeedReplies(s, std::string_view(c.in).substr(i, 512), a, keys);
      EXPECT_LE(s.Held.size(), 256u) << c.name;  // nothing past a cap is kept
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(a.Attributes, c.answered) << c.name;
    EXPECT_EQ(a.Colour, c.colour) << c.name;
    EXPECT_EQ(a.Kitty, c.kitty) << c.name;
    EXPECT_EQ(a.Sixel, c.sixel) << c.name;
    EXPECT_EQ(a.TerminalType, c.type) << c.name;
    EXPECT_GE(s.Dropped, 1) << c.name;
  }
}

// A reply cut anywhere, or coming one byte at a time, is put together by the
// same recogniser: it keeps its state between reads.
TEST(FeedReplies, CutAnywhere) {
  const std::string whole = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[>84;0;0c\x1b_Gi=31;OK\x1b\\\x1b[?62;4c";
  auto check = [&](const ReplyScanner& s, const TerminalAnswers& a, const std::string& keys, std::size_t cut) {
    EXPECT_EQ(keys, "") << cut;
    EXPECT_TRUE(a.Attributes && a.Colour && a.Kitty && a.Sixel) << cut;
    EXPECT_EQ(a.TerminalType, 84) << cut;
    EXPECT_EQ(s.Dropped, 0) << cut;
  };
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    ReplyScanner s;
    TerminalAnswers a;
    std::string keys;
    FeedReplies(s, std::string_view(whole).substr(0, cut), a, keys);
    EXPECT_EQ(keys, "") << cut;
    FeedReplies(s, std::string_view(whole).substr(cut), a, keys);
    check(s, a, keys, cut);
  }
  ReplyScanner s;
  TerminalAnswers a;
  std::string keys;
  for (char c : whole) FeedReplies(s, std::string_view(&c, 1), a, keys);
  check(s, a, keys, 0);
}

// The query stops waiting in the middle of a reply: the part it read is no
// key, and the rest, however late, finishes the reply.
TEST(AskTerminal, AReplyCutAtTheDeadlineStaysOutstanding) {
  FakeTerminal t;
  t.type("\x1b[?6");
  std::string keys;
  TerminalAnswers a = AskTerminal(t.keyboard(), "\x1b[c", 50, keys);
  EXPECT_FALSE(a.Attributes);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(RepliesOutstanding(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  t.type("2;22c");
  DropLateReplies(t.keyboard(), keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(t.waiting(), 0);
  EXPECT_EQ(RepliesOutstanding(), 0);
}

// A slow serial line: the background query's replies at 10 ms a byte, far
// past the query's wait. Not one byte of them is ever a key.
TEST(AskTerminal, ASlowLineGivesNoKeys) {
  FakeTerminal t;
  const std::string replies = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[>1;2;0c\x1b[?62;22c";
  std::thread line([&] {
    for (char c : replies) {
      t.type(std::string_view(&c, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::string keys;
  AskTerminal(t.keyboard(), "\x1b]11;?\x1b\\\x1b[>c\x1b[c", 100, keys);
  EXPECT_EQ(RepliesOutstanding(), 1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (RepliesOutstanding() > 0 && std::chrono::steady_clock::now() < until) {
    DropLateReplies(t.keyboard(), keys);  // as the abort poll does
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  line.join();
  EXPECT_EQ(keys, "");
  EXPECT_EQ(RepliesOutstanding(), 0);
  EXPECT_EQ(t.waiting(), 0);
}

// A late attributes reply of 10^6 parameters costs time in proportion to its
// length: it is never scanned again from its start.
TEST(DropLateReplies, AHugeLateReplyIsScannedOnce) {
  FakeTerminal t;
  t.timedOutQuery();
  std::string huge = "\x1b[?";
  for (int i = 0; i < 1000000; ++i) huge += "1;";
  huge += "4c";
  std::thread terminal([&] {
    for (std::size_t i = 0; i < huge.size(); i += 4096) t.type(std::string_view(huge).substr(i, 4096));
  });
  std::string keys;
  auto start = std::chrono::steady_clock::now();
  while (RepliesOutstanding() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    DropLateReplies(t.keyboard(), keys);
  auto took = std::chrono::steady_clock::now() - start;
  terminal.join();
  EXPECT_EQ(RepliesOutstanding(), 0);
  EXPECT_EQ(keys, "");
  EXPECT_LT(took, std::chrono::seconds(3));
}

// Held bytes that nothing follows are released: the start of an
// introducer as the keys it was (Alt+[), a started reply dropped.
TEST(DropLateReplies, HeldBytesAreReleasedInTime) {
  struct Case {
    const char* name;
    std::string typed;
    std::string keys;
  };
  const Case cases[] = {
      {"IntroducerStart", "abcd\x1b[", "abcd\x1b["},
      {"StartedReply", "abcd\x1b[?6", "abcd"},
  };
  for (const Case& c : cases) {
    FakeTerminal t;
    t.timedOutQuery();
    t.type(c.typed);
    std::string keys;
    DropLateReplies(t.keyboard(), keys);
    EXPECT_EQ(keys, "abcd") << c.name;
    int due = LateReplyDueMs();
    EXPECT_GE(due, 0) << c.name;
    EXPECT_LE(due, 1000) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(due + 20));
    DropLateReplies(t.keyboard(), keys);
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(LateReplyDueMs(), -1) << c.name;
    EXPECT_EQ(RepliesOutstanding(), 1) << c.name;  // the reply itself never came
  }
}

}  // namespace
