/*
 * Finds out which graphics the terminal supports, its sixel size and its window size. Queries go
 * out through AskTerminal, while ScanQueryReplies works on bytes the caller already has; both hand
 * their answers to FromAnswers.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"
#include "display/present.h"
#include "platform/replies.h"

namespace {

QueryReplies FromAnswers(const TerminalAnswers& a) {
  QueryReplies r;
  r.Answered = a.Attributes;
  r.Sixel = a.Sixel;
  r.Kitty = a.Kitty;
  r.SixelWidth = a.SixelWidth;
  r.SixelHeight = a.SixelHeight;
  return r;
}

}  // namespace

std::string_view TerminalQuery() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
}

std::size_t ScanQueryReplies(std::string_view in, bool final, QueryReplies& replies,
                             std::string& keys) {
  // Start from the flags found so far, so that scanning input piece by piece builds on earlier
  // calls.
  TerminalAnswers a;
  a.Attributes = replies.Answered;
  a.Sixel = replies.Sixel;
  a.Kitty = replies.Kitty;
  std::size_t used = ScanReplies(in, final, a, keys);
  replies = FromAnswers(a);
  return used;
}

QueryReplies QueryTerminal(int fd, int timeoutMs, std::string& keys) {
  // A multiplexer does not pass the kitty query on and would show it as the
  // window title; only the attributes (and with them sixel) are asked there.
  std::string_view query = TerminalQuery();
  // The attributes request ends the query, so cutting at its start leaves just that request.
  if (ConsoleBehindMultiplexer()) query = query.substr(query.rfind("\x1b[c"));
  return FromAnswers(AskTerminal(fd, query, timeoutMs, keys));
}

std::string_view SixelGeometryQuery() { return "\x1b[?2;1S\x1b[?2;4S\x1b[c"; }

void QuerySixelGeometry(int fd, int timeoutMs, QueryReplies& replies, std::string& keys) {
  // Only the size is taken over: kitty was not asked about here, so copying the whole result would
  // lose what replies already holds.
  QueryReplies r = FromAnswers(AskTerminal(fd, SixelGeometryQuery(), timeoutMs, keys));
  replies.SixelWidth = r.SixelWidth;
  replies.SixelHeight = r.SixelHeight;
}

TerminalWindow CurrentWindow() {
  TerminalWindow w;
  winsize ws = {};
  // If the call fails, w keeps its initial values.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    w.Columns = ws.ws_col;
    w.Rows = ws.ws_row;
    w.PixelWidth = ws.ws_xpixel;
    w.PixelHeight = ws.ws_ypixel;
  }
  return w;
}
