// The progress line and the user abort.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cp866.h"

// The note for grids of fewer than 101 points (the number counts steps
// there), and the label the number follows.
inline constexpr std::string_view ProgressNote = CP866("В данной задаче 100 процентов соответствует количеству точек!");
inline constexpr std::string_view ProgressLabel = CP866("Задача решена в процентах на ");

struct ProgressState {
  std::uint16_t TotalSteps = 0;
  bool Grouped = false;
  std::uint16_t StepsPerPercent = 0;
  std::uint16_t LeadSteps = 0;
  std::uint16_t StepsInGroup = 0;
  std::uint16_t ShownValue = 0;
  std::uint8_t Column = 0;
  std::uint8_t Row = 0;
};

void StartProgress(ProgressState& p, std::uint16_t N);
// Stops the run with status 8 when a key is waiting.
void PollUserAbort();

// The poll inside long stretches of work, called about once per evaluation:
// an evaluation takes from nanoseconds to milliseconds, so the keyboard is
// asked at the first call and then whenever kAbortPollNs of work have
// passed, with the clock read only every kAbortClockCalls calls. A key thus
// stops any run within a few milliseconds of work, and the calls cost next
// to nothing. The abort is PollUserAbort's.
struct AbortPoll {
  static constexpr std::uint32_t kAbortClockCalls = 16;
  static constexpr std::int64_t kAbortPollNs = 10'000'000;
  std::uint32_t Countdown = 0;  // calls until the clock is read
  std::int64_t DueNs = 0;       // when the keyboard is asked next
};
void PollUserAbortWhenDue(AbortPoll& poll);
inline void PollUserAbortSometimes(AbortPoll& poll) {
  if (poll.Countdown-- == 0) PollUserAbortWhenDue(poll);
}
void AdvanceProgress(ProgressState& p, std::uint16_t j);
