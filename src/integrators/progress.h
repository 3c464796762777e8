// The progress line and the user abort.
#pragma once

#include <cstdint>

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
void AdvanceProgress(ProgressState& p, std::uint16_t j);
