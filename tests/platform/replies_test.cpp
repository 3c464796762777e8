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
      {"\x1b]11;rgb:\x03\a", ReplyMatch::NotReply},   // a control inside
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

// A late reply cut in two on the way is put together.
TEST(DropLateReplies, CutReplyIsPutTogether) {
  FakeTerminal t;
  t.timedOutQuery();
  t.type("\x1b[?62;");
  std::thread terminal([&] {
    // Well inside the time a cut reply is given, even on a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    t.type("22c");
  });
  std::string keys;
  DropLateReplies(t.keyboard(), keys);
  terminal.join();
  EXPECT_EQ(keys, "");
  EXPECT_EQ(t.waiting(), 0);
  EXPECT_EQ(RepliesOutstanding(), 0);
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

}  // namespace
