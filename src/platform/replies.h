// The terminal's replies to the queries the programs send: the primary and
// secondary device attributes, the kitty graphics answer and the background
// colour. They come back on the keyboard among the user's keys and are never
// keys themselves, however late they arrive.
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
};

enum class ReplyMatch { Reply, NotReply, NeedMore };

// Whether `s`, which starts with ESC, begins with a reply. On Reply sets
// `length` and records what the reply says in `answers` (a primary attributes
// reply counts down AttributesAwaited).
ReplyMatch MatchReply(std::string_view s, std::size_t& length, TerminalAnswers& answers);

// Sorts bytes read from the keyboard into replies and the user's keys
// (appended to `keys`). Returns how many bytes were consumed; a reply cut off
// at the end is left unconsumed unless `final`. Everything after the last
// awaited primary attributes reply is keys.
std::size_t ScanReplies(std::string_view in, bool final, TerminalAnswers& answers, std::string& keys);

// Sends `query` (ending with the primary attributes request) to the console
// and reads replies from `fd` for at most `timeoutMs`. Bytes that belong to
// no reply are appended to `keys`. Replies still outstanding at the timeout
// are dropped later by DropLateReplies; replies of earlier queries that come
// now are dropped here. Sends nothing when the console writes no escape
// sequences.
TerminalAnswers AskTerminal(int fd, std::string_view query, int timeoutMs, std::string& keys);

// Primary attributes replies that a query timed out waiting for.
int RepliesOutstanding();

// While replies are outstanding, reads what waits on `fd` and drops the
// replies in it; other bytes it had to read are appended to `keys`. A key
// press is not read: input too short to be a reply that stays so for a
// moment is left waiting.
void DropLateReplies(int fd, std::string& keys);

// Test seam: forget outstanding replies.
void ForgetRepliesForTest();
