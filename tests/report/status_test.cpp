/*
 * Checks that the status table, the README and the formula compiler agree on the numbers the
 * program exits with. A small parser pulls the rows of one section out of the README, and the
 * first test compares them in order with StatusMeanings. The other tests walk the Exit values
 * through ExitOf, hold StatusOf against numbers written out by hand, and compare the compiler's
 * refusals with it. SOURCE_DIR has to come from the build and name the directory that holds the
 * README.
 */
#include "report/status.h"

#include "formula/compile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows of the README's "Exit statuses" table: {status, meaning}.
std::vector<std::pair<std::string, std::string>> ReadmeStatusRows() {
  std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
  std::string line;
  bool inSection = false;
  std::vector<std::pair<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line == "## Exit statuses";
      continue;
    }
    // A separator row such as "|---|---|" lacks the blank after its first bar, so it is passed
    // over just as the heading row is.
    if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| status", 0) == 0) continue;
    std::size_t bar = line.find(" | ", 2);
    // For "| 0 | ok |" bar is 3: the status is the one character from 2, and the meaning runs from
    // 6 up to the closing " |", here 2 characters.
    if (bar == std::string::npos || line.size() < 2 || line.substr(line.size() - 2) != " |") continue;
    rows.emplace_back(line.substr(2, bar - 2), line.substr(bar + 3, line.size() - 2 - (bar + 3)));
  }
  return rows;
}

TEST(StatusTable, TheReadmeListsEveryStatusWithTheSameMeaning) {
  auto rows = ReadmeStatusRows();
  auto meanings = StatusMeanings();
  // The loop indexes both lists by i, so unequal sizes have to end the test here.
  ASSERT_EQ(rows.size(), meanings.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, meanings[i].Status) << "row " << i;
    EXPECT_EQ(rows[i].second, meanings[i].Meaning) << "row " << i;
  }
}

TEST(StatusTable, EveryReportHasItsStatusListed) {
  std::set<std::string> listed;
  for (const StatusMeaning& m : StatusMeanings()) listed.insert(std::string(m.Status));
  // The walk needs the Exit values to run from 0 without gaps up to InvalidOperation; a value
  // placed after that one would not be visited.
  for (int i = 0; i <= static_cast<int>(Exit::InvalidOperation); ++i) {
    const ExitEntry& e = ExitOf(static_cast<Exit>(i));
    EXPECT_EQ(static_cast<int>(e.Which), i);
    EXPECT_TRUE(listed.count(std::to_string(e.Status))) << "status " << e.Status;
    // Every report on the console or the graphics screen has a message.
    if (e.Place == ReportPlace::Console || e.Place == ReportPlace::GraphicsScreen) {
      EXPECT_FALSE(e.Report.Message.empty()) << i;
    }
  }
}

// Statuses as the system defines them; two causes share 1, 10 and 16.
TEST(StatusTable, StatusNumbers) {
  const std::pair<Exit, int> cases[] = {
      {Exit::Normal, 0},           {Exit::DriverNotLinked, 1},      {Exit::NoEgaVga, 1},
      {Exit::GraphicsError, 1},    {Exit::ConditionsExtension, 2},  {Exit::ConditionsUnopenable, 3},
      {Exit::TableUncreatable, 4}, {Exit::PcxUnwritable, 5},        {Exit::PcxModeUnset, 6},
      {Exit::PcxTypeUnset, 7},     {Exit::UserAbort, 8},            {Exit::NoConvergence, 9},
      {Exit::EquationsExtension, 10}, {Exit::ConditionsUnreadable, 10}, {Exit::EquationsUnopenable, 11},
      {Exit::TooManyEquations, 12}, {Exit::SyntaxError, 13},        {Exit::UnopenedParenthesis, 14},
      {Exit::Usage, 15},           {Exit::DivisionByZero, 16},      {Exit::InvalidOperation, 16},
  };
  for (auto [which, status] : cases) EXPECT_EQ(StatusOf(which), status) << static_cast<int>(which);
}

// The compiler's verdicts carry the statuses of the table.
TEST(StatusTable, CompilerRefusalsUseTheTablesStatuses) {
  CompiledEquation eq;
  EXPECT_EQ(TryCompileEquation("x)", eq).Status, StatusOf(Exit::UnopenedParenthesis));
  EXPECT_EQ(TryCompileEquation("x#", eq).Status, StatusOf(Exit::SyntaxError));
}

}  // namespace
