/*
 * Shows how far an integration has come and lets a waiting key end it. StartProgress chooses
 * between counting steps and counting percent and draws the label; AdvanceProgress, called once
 * per finished step, then rewrites just the number.
 */
#include "integrators/progress.h"

#include <time.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

constexpr std::string_view kLabel = ProgressLabel;

void Rewrite(const ProgressState& p) {
  char field[8];
  std::snprintf(field, sizeof field, "%3u", static_cast<unsigned>(p.ShownValue));
  ConsoleRewriteAt(p.Column, field);
}

}  // namespace

void StartProgress(ProgressState& p, std::uint16_t N) {
  p.TotalSteps = N;
  if (N < 100) {
    p.Grouped = false;
    ConsoleSetColour(11);
    ConsoleWrite(ProgressNote);
    ConsoleLineBreak();
  } else {
    // With N = 250 a percent is 2 steps and the 50 lead steps go uncounted, so the remaining 200
    // bring the number to exactly 100.
    p.StepsPerPercent = static_cast<std::uint16_t>(N / 100);
    p.LeadSteps = static_cast<std::uint16_t>(N - 100 * p.StepsPerPercent);
    p.Grouped = true;
  }
  p.Column = static_cast<std::uint8_t>(kLabel.size() + 1);
  ConsoleSetColour(15);
  ConsoleWrite(kLabel);
  ConsoleSetColour(12);
  p.StepsInGroup = 0;
  p.ShownValue = 0;
  // The label begins a line, so the number starts at Column; writing it as a
  // rewrite lets a batch run show only the final value.
  Rewrite(p);
  p.Row = static_cast<std::uint8_t>(ConsoleRow());
}

void PollUserAbort() {
  if (!KeyWaiting()) return;
  StopWith(Exit::UserAbort);
}

void PollUserAbortWhenDue(AbortPoll& poll) {
  // This call is itself one of the 16, so 15 more pass before the clock is read again.
  poll.Countdown = AbortPoll::kAbortClockCalls - 1;
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  if (ns < poll.DueNs) return;
  poll.DueNs = ns + AbortPoll::kAbortPollNs;
  PollUserAbort();
}

void AdvanceProgress(ProgressState& p, std::uint16_t j) {
  if (!p.Grouped) {
    ++p.ShownValue;
    Rewrite(p);
    return;
  }
  // Relies on j rising by one from 1; the lead steps leave the number at 0.
  if (j > p.LeadSteps) {
    ++p.StepsInGroup;
    if (p.StepsInGroup == p.StepsPerPercent) {
      ++p.ShownValue;
      Rewrite(p);
      p.StepsInGroup = 0;
    }
  }
}
