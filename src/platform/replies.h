// The terminal's replies to the queries the programs send: the primary and
// secondary device attributes, the kitty graphics answer, the background
// colour and the largest sixel image (XTSMGRAPHICS). They come back on the keyboard among the user's keys and are never
// keys themselves, however late they arrive.
//
// Bytes are sorted one at a time by a small recogniser that keeps its state
// between reads, so a reply cut anywhere is put together again and nothing is
// scanned twice. While they match the start of a reply kind (the table in
// replies.cpp) they are held; a byte that no kind has there makes what was
// held keys, unless the kind's introducer was complete: from then on the bytes
// are that reply's, and a reply that breaks its form or grows past its kind's
// cap is dropped whole as a broken reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the replies told. Every query ends with the primary device attributes
// request, which every terminal answers, last and in order: its reply closes
// the query.
struct TerminalAnswers {
  int AttributesAwaited = 1;  // primary attributes replies still to come
  bool Attributes = false;    // the last awaited one came
  bool Sixel = false;         // a primary attributes reply listed sixel graphics (4)
  bool Kitty = false;         // the kitty graphics query (id 31) was answered OK
  bool Colour = false;        // the background colour came (OSC 11)
  std::uint16_t Red = 0, Green = 0, Blue = 0;  // its components, scaled to 16 bits
  int TerminalType = -1;      // first parameter of the secondary device attributes
  // The sixel geometry the terminal takes (XTSMGRAPHICS answered with
  // success); the smaller of the answers when it gave more than one. 0: none.
  int SixelWidth = 0, SixelHeight = 0;
};

// Where the recogniser stands between two bytes.
enum class ReplyState {
  Idle,        // between replies: a byte that is no ESC is a key
  Introducer,  // `Held` is the start of some kind's introducer (ESC first)
  Body,        // past a complete introducer: the bytes are a reply's
  Broken,      // a broken reply: dropped up to where its form ends
};

struct ReplyScanner {
  ReplyState State = ReplyState::Idle;
  std::string Held;          // the reply so far (never longer than its kind's cap)
  unsigned Kinds = 0;        // bit per kind in the table that still matches
  bool EscInString = false;  // a string reply's ESC, which ST's '\' may follow
  bool BrokenString = false; // a broken reply ends as a string does (else as CSI)
  long long LastByteMs = 0;  // when the last byte came (monotonic)
  int Dropped = 0;           // broken replies dropped so far
};

// Sorts `in` into replies, which are recorded in `answers`, and the user's
// keys, appended to `keys`. A reply cut off at the end is held in `scanner`
// for the next call. Everything after the last awaited primary attributes
// reply is keys.
void FeedReplies(ReplyScanner& scanner, std::string_view in, TerminalAnswers& answers,
                 std::string& keys);

// No more bytes will come: what is held as the start of an introducer (a lone
// ESC, Alt+[) is keys, a started reply is dropped.
void EndReplies(ReplyScanner& scanner, std::string& keys);

// The whole `in` fed to a fresh recogniser (the answers accumulate). Returns
// how many bytes were consumed: all of them when `final` (EndReplies then
// runs), otherwise up to the start of a reply cut off at the end.
std::size_t ScanReplies(std::string_view in, bool final, TerminalAnswers& answers, std::string& keys);

enum class ReplyMatch { Reply, Broken, NotReply, NeedMore };

// What `s`, which starts with ESC, begins with: a reply (its `length` set and
// what it says recorded in `answers`), a broken reply (its `length` set), a
// key, or the start of a reply cut off.
ReplyMatch MatchReply(std::string_view s, std::size_t& length, TerminalAnswers& answers);

// Sends `query` (ending with the primary attributes request) to the console
// and reads replies from `fd` for at most `timeoutMs`. Bytes that belong to
// no reply are appended to `keys`. A lone ESC at the end is a key; replies
// still outstanding at the timeout, a cut one included, are the late-reply
// recogniser's (DropLateReplies); replies of earlier queries that come now
// are dropped here. Sends nothing when the console writes no escape
// sequences.
TerminalAnswers AskTerminal(int fd, std::string_view query, int timeoutMs, std::string& keys);

// Primary attributes replies that a query timed out waiting for.
int RepliesOutstanding();

// While replies are outstanding, reads what waits on `fd` and drops the
// replies in it; other bytes it had to read are appended to `keys`. Never
// blocks for long: a reply cut off is held for the next call. A key press is
// not read: input too short to be a reply that stops growing for a moment is
// left waiting. Held bytes that get no continuation in time are released:
// the start of an introducer as keys, a started reply dropped.
void DropLateReplies(int fd, std::string& keys);

// Milliseconds until held bytes are due to be released by DropLateReplies, or
// -1 when nothing is held: a wait for a key must look again by then.
int LateReplyDueMs();

// Test seam: forget outstanding replies.
void ForgetRepliesForTest();
