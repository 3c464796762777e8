/*
 * Checks how the progress number counts steps and what reaches the output in terminal and batch
 * runs. The tests start a ProgressState with a step count, feed it step numbers in ascending order
 * from 1, and compare the captured text with the state's own fields. RunCapture is created before
 * progress starts, so that the opening text is captured too. The last two tests poll for a key and
 * expect the run to end with status 8.
 */
#include "integrators/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/stopper.h"

namespace {

// The values the number shows, step by step, as a terminal receives them.
std::vector<int> ShownValues(const std::string& text) {
  std::vector<int> values;
  const std::string rewrite = "\r\x1b[30G";
  // The three characters after the cursor move hold the right-aligned number; stoi skips the
  // leading blanks, so "  0" gives 0. Batch output lacks this sequence and would give an empty
  // list.
  for (std::size_t at = text.find(rewrite); at != std::string::npos; at = text.find(rewrite, at + 1))
    values.push_back(std::stoi(text.substr(at + rewrite.size(), 3)));
  return values;
}

struct CountCase {
  int N;
  bool note;
  // Compared only when progress is grouped, as is leadSteps; the zeros in the rows for 3 and 99
  // are not checked.
  int stepsPerPercent;
  // Steps left over from whole percents, taken first without moving the number: 199 - 100 * 1 =
  // 99.
  int leadSteps;
  int firstAdvance;  // step of the first rewrite after the initial 0
  int finalValue;
};

TEST(Progress, CountingRule) {
  const CountCase cases[] = {
      {3, true, 0, 0, 1, 3},
      {99, true, 0, 0, 1, 99},
      {100, false, 1, 0, 1, 100},
      {199, false, 1, 99, 100, 100},
      {743, false, 7, 43, 50, 100},
  };
  for (const auto& c : cases) {
    RunCapture run(/*batch=*/false);
    ProgressState p;
    StartProgress(p, static_cast<std::uint16_t>(c.N));
    // Measured after the initial 0 is written, so the first growth beyond this size marks the
    // first advance.
    std::size_t afterStart = run.Text().size();
    int firstAdvance = 0;
    for (int j = 1; j <= c.N; ++j) {
      AdvanceProgress(p, static_cast<std::uint16_t>(j));
      if (!firstAdvance && run.Text().size() > afterStart) firstAdvance = j;
    }
    std::string text = run.Text();
    EXPECT_EQ(text.find("В данной задаче 100 процентов соответствует количеству точек!") !=
                  std::string::npos,
              c.note)
        << c.N;
    EXPECT_EQ(p.Grouped, !c.note) << c.N;
    if (p.Grouped) {
      EXPECT_EQ(p.StepsPerPercent, c.stepsPerPercent) << c.N;
      EXPECT_EQ(p.LeadSteps, c.leadSteps) << c.N;
    }
    EXPECT_EQ(firstAdvance, c.firstAdvance) << c.N;
    std::vector<int> shown = ShownValues(text);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), c.finalValue) << c.N;
    // Each rewrite advances by exactly one.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] + 1) << c.N;
    EXPECT_EQ(p.ShownValue, c.finalValue);
  }
}

// 743 = 100 * 7 + 43: the 43 lead steps show nothing, so the number first moves at 43 + 7 = 50,
// then at 57, and reaches 100 exactly at step 743.
TEST(Progress, SeventhStepsForTheLargestGrid) {
  RunCapture run(false);
  ProgressState p;
  StartProgress(p, 743);
  std::vector<int> advancing;
  for (int j = 1; j <= 743; ++j) {
    auto before = p.ShownValue;
    AdvanceProgress(p, static_cast<std::uint16_t>(j));
    if (p.ShownValue != before) advancing.push_back(j);
  }
  ASSERT_EQ(advancing.size(), 100u);
  EXPECT_EQ(advancing[0], 50);
  EXPECT_EQ(advancing[1], 57);
  EXPECT_EQ(advancing.back(), 743);
}

TEST(Progress, TextsAndColoursOnATerminal) {
  RunCapture run(false);
  ProgressState p;
  StartProgress(p, 3);
  AdvanceProgress(p, 1);
  EXPECT_EQ(run.Text(),
            "\x1b[96mВ данной задаче 100 процентов соответствует количеству точек!\r\n"
            "\x1b[97mЗадача решена в процентах на \x1b[91m\r\x1b[30G  0\r\x1b[30G  1");
  EXPECT_EQ(p.Column, 30);
}

// With 150 steps the number first moves at step 51, yet none of the intermediate values appear in
// the batch text.
TEST(Progress, BatchRunShowsOnlyTheFinalValue) {
  RunCapture run(true);
  ProgressState p;
  StartProgress(p, 150);
  for (int j = 1; j <= 150; ++j) AdvanceProgress(p, static_cast<std::uint16_t>(j));
  EXPECT_EQ(run.Text(), "Задача решена в процентах на 100");
}

TEST(Progress, AbortOnAWaitingKey) {
  RunCapture run(false);
  ProgressState p;
  StartProgress(p, 100);
  bool key = false;
  // Captures key by reference, so setting it later changes what the next poll sees.
  KeyboardSimulateForTest([&] { return key; });
  PollUserAbort();  // no key: returns
  AdvanceProgress(p, 1);
  key = true;
  EXPECT_EQ(StatusOf([] { PollUserAbort(); }), 8);
  std::string text = run.Text();
  EXPECT_NE(text.find("\r\x1b[30G  1\r\n\x1b[37m\aЗадача прервана по желанию пользователя!\r\n"),
            std::string::npos)
      << text;
  // No key wait: the key was looked at exactly as often as polled.
}

// The batch text holds no 0 or 1: the last value, 2, appears once, ahead of the abort message.
TEST(Progress, AbortInABatchRunKeepsTheValueShown) {
  RunCapture run(true);
  ProgressState p;
  StartProgress(p, 50);
  AdvanceProgress(p, 1);
  AdvanceProgress(p, 2);
  KeyboardSimulateForTest([] { return true; });
  EXPECT_EQ(StatusOf([] { PollUserAbort(); }), 8);
  EXPECT_EQ(run.Text(),
            "В данной задаче 100 процентов соответствует количеству точек!\n"
            "Задача решена в процентах на   2\nЗадача прервана по желанию пользователя!\n");
}

}  // namespace
