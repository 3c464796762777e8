// The exit statuses as the code, the README and the man page list them: the
// same statuses with the same meanings, in the same order. And the messages:
// every text the programs print, in the code's order, with its statuses,
// its English and what to do the same in the README and the man page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "integrators/progress.h"
#include "platform/cp866.h"
#include "report/status.h"
#include "report/stop.h"

namespace {

struct StatusRow {
  std::string Status;   // "0", "101", "other"
  std::string Meaning;  // plain text, markup removed
  bool operator==(const StatusRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StatusRow& row) {
  return out << row.Status << " | " << row.Meaning;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Markdown: code spans and bold lose their marks.
std::string PlainMarkdown(std::string s) {
  ReplaceAll(s, "**", "");
  ReplaceAll(s, "`", "");
  return Trim(s);
}

// roff: font changes go, the escapes used in the page become their
// characters.
std::string PlainRoff(std::string s) {
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) ReplaceAll(s, font, "");
  ReplaceAll(s, "\\-", "-");
  ReplaceAll(s, "\\(aq", "'");
  ReplaceAll(s, "\\&", "");
  ReplaceAll(s, "\\e", "\\");
  return Trim(s);
}

// The rows of the table under "## Exit statuses", header and rule left out.
std::vector<StatusRow> ReadmeStatuses(const std::vector<std::string>& lines) {
  std::vector<StatusRow> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "## Exit statuses") ++i;
  while (i < lines.size() && lines[i].rfind("|", 0) != 0) ++i;
  for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
    const std::string& line = lines[i];
    std::size_t second = line.find('|', 1);
    std::size_t last = line.rfind('|');
    if (second == std::string::npos || last <= second) {
      rows.push_back({"?", line});
      continue;
    }
    rows.push_back({PlainMarkdown(line.substr(1, second - 1)),
                    PlainMarkdown(line.substr(second + 1, last - second - 1))});
  }
  return rows;
}

// The tagged paragraphs of the EXIT STATUS section: ".TP", ".B status", then
// the meaning on the text lines up to the next request.
std::vector<StatusRow> ManStatuses(const std::vector<std::string>& lines) {
  std::vector<StatusRow> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != ".SH EXIT STATUS") ++i;
  for (++i; i < lines.size() && lines[i].rfind(".SH", 0) != 0; ++i) {
    if (lines[i] != ".TP" || i + 1 >= lines.size()) continue;
    const std::string& tag = lines[i + 1];
    StatusRow row{PlainRoff(tag.rfind(".B ", 0) == 0 ? tag.substr(3) : tag), ""};
    for (i += 2; i < lines.size() && lines[i].rfind(".", 0) != 0; ++i)
      row.Meaning += (row.Meaning.empty() ? "" : " ") + lines[i];
    row.Meaning = PlainRoff(row.Meaning);
    rows.push_back(row);
    --i;
  }
  return rows;
}

std::string Listing(const std::vector<StatusRow>& rows) {
  std::ostringstream out;
  for (const StatusRow& row : rows) out << "  " << row << "\n";
  return out.str();
}

// The code's table, in the README's words without their markup.
std::vector<StatusRow> CodeStatuses() {
  std::vector<StatusRow> rows;
  for (const StatusMeaning& m : StatusMeanings())
    rows.push_back({std::string(m.Status), PlainMarkdown(std::string(m.Meaning))});
  return rows;
}

// Row by row, `rows` against the reference `want`; each extra row is named.
void ExpectSameRows(const std::vector<StatusRow>& want, const std::vector<StatusRow>& rows,
                    const char* wantName, const char* rowsName) {
  for (std::size_t i = 0; i < std::max(want.size(), rows.size()); ++i) {
    if (i >= want.size()) {
      ADD_FAILURE() << "only in " << rowsName << ": " << rows[i];
    } else if (i >= rows.size()) {
      ADD_FAILURE() << "only in " << wantName << ": " << want[i];
    } else {
      EXPECT_EQ(want[i], rows[i]) << "row " << i + 1 << " (" << wantName << ", then " << rowsName
                                  << ")";
    }
  }
}

TEST(StatusTables, CodeReadmeAndManPageAgreeLineForLine) {
  const auto code = CodeStatuses();
  const auto readme = ReadmeStatuses(FileLines(SOURCE_DIR "/README.md"));
  const auto man = ManStatuses(FileLines(SOURCE_DIR "/man/MIVO.1"));
  // All three tables are found: every status of 0..16, the fatal faults, and
  // the operating system's codes.
  ASSERT_GE(code.size(), 20u) << Listing(code);
  ASSERT_GE(readme.size(), 20u) << Listing(readme);
  ASSERT_GE(man.size(), 20u) << Listing(man);
  ExpectSameRows(code, readme, "the code", "the README");
  ExpectSameRows(code, man, "the code", "the man page");
}

// The readers themselves, on small samples: a markup difference alone is no
// difference, a changed word is.
TEST(StatusTables, ReadersTakeMarkupOffAndKeepWords) {
  const std::vector<std::string> md = {
      "## Exit statuses", "", "| status | meaning |", "|---|---|",
      "| 2 | the second argument does not end in `.ivp` or `.IVP` |",
      "| other | the system's **own** code |", "", "Text."};
  const std::vector<std::string> roff = {
      ".SH EXIT STATUS", ".TP", ".B 2",
      "the second argument does not end in \\fB.ivp\\fP or", "\\fB.IVP\\fP", ".TP",
      ".B other", "the system\\(aqs \\fBown\\fR code", ".PP", "Statuses ...", ".SH ENVIRONMENT",
      ".TP", ".B NO_COLOR", "no colours"};
  const std::vector<StatusRow> want = {
      {"2", "the second argument does not end in .ivp or .IVP"},
      {"other", "the system's own code"}};
  EXPECT_EQ(ReadmeStatuses(md), want);
  EXPECT_EQ(ManStatuses(roff), want);

  std::vector<std::string> changed = roff;
  changed[7] = "the system\\(aqs \\fBown\\fR error code";
  EXPECT_NE(ManStatuses(changed), want);
}

// ---- messages ----------------------------------------------------------

struct MessageRow {
  std::string Text;     // UTF-8, a number the program appends written "N"
  std::string Status;   // "3, 10, 11, 12", or "-" where the run goes on
  std::string English;  // README and man page only
  std::string ToDo;
  bool operator==(const MessageRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MessageRow& row) {
  return out << row.Text << " | " << row.Status << " | " << row.English << " | " << row.ToDo;
}

std::string Utf8Text(std::string_view cp866) { return Trim(cp866::ToUtf8(cp866)); }

// Every text of the exit table (message, then second line), a text shared by
// several statuses once with all of them, then the texts of a run that goes
// on: the key prompt and the progress line's note and label.
std::vector<MessageRow> CodeMessages() {
  std::vector<MessageRow> rows;
  auto add = [&](const std::string& text, const std::string& status) {
    for (MessageRow& row : rows)
      if (row.Text == text) {
        if ((", " + row.Status + ",").find(", " + status + ",") == std::string::npos) row.Status += ", " + status;
        return;
      }
    rows.push_back({text, status, "", ""});
  };
  for (int i = 0; i <= static_cast<int>(Exit::InvalidOperation); ++i) {
    const ExitEntry& e = ExitOf(static_cast<Exit>(i));
    if (e.Place != ReportPlace::Console && e.Place != ReportPlace::GraphicsScreen) continue;
    bool numbered = e.Which == Exit::DriverNotLinked || e.Which == Exit::GraphicsError;
    add(Utf8Text(e.Report.Message) + (numbered ? " N" : ""), std::to_string(e.Status));
    if (!e.Report.SecondLine.empty()) add(Utf8Text(e.Report.SecondLine), std::to_string(e.Status));
  }
  for (std::string_view text : {KeyPrompt, ProgressNote, ProgressLabel}) rows.push_back({Utf8Text(text), "-", "", ""});
  return rows;
}

// The rows of the table under "## Messages", header and rule left out.
std::vector<MessageRow> ReadmeMessages(const std::vector<std::string>& lines) {
  std::vector<MessageRow> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "## Messages") ++i;
  while (i < lines.size() && lines[i].rfind("|", 0) != 0) ++i;
  for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
    std::vector<std::string> cells;
    std::size_t at = 1;
    for (std::size_t bar; (bar = lines[i].find('|', at)) != std::string::npos; at = bar + 1)
      cells.push_back(PlainMarkdown(lines[i].substr(at, bar - at)));
    if (cells.size() != 4) {
      rows.push_back({"?", lines[i], "", ""});
      continue;
    }
    rows.push_back({cells[0], cells[2], cells[1], cells[3]});
  }
  return rows;
}

// The tagged paragraphs of the MESSAGES section: ".TP", ".B text", then the
// English, "Status: S.", and what to do, a line each.
std::vector<MessageRow> ManMessages(const std::vector<std::string>& lines) {
  std::vector<MessageRow> rows;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != ".SH MESSAGES") ++i;
  for (++i; i < lines.size() && lines[i].rfind(".SH", 0) != 0; ++i) {
    if (lines[i] != ".TP") continue;
    if (i + 4 >= lines.size() || lines[i + 1].rfind(".B ", 0) != 0 || lines[i + 3].rfind("Status: ", 0) != 0) {
      rows.push_back({"?", i + 1 < lines.size() ? lines[i + 1] : "", "", ""});
      continue;
    }
    std::string status = PlainRoff(lines[i + 3].substr(8));
    if (!status.empty() && status.back() == '.') status.pop_back();
    rows.push_back({PlainRoff(lines[i + 1].substr(3)), status, PlainRoff(lines[i + 2]), PlainRoff(lines[i + 4])});
    i += 4;
  }
  return rows;
}

template <typename Row>
void ExpectSameList(const std::vector<Row>& want, const std::vector<Row>& rows, const char* wantName,
                    const char* rowsName) {
  for (std::size_t i = 0; i < std::max(want.size(), rows.size()); ++i) {
    if (i >= want.size())
      ADD_FAILURE() << "only in " << rowsName << ": " << rows[i];
    else if (i >= rows.size())
      ADD_FAILURE() << "only in " << wantName << ": " << want[i];
    else
      EXPECT_EQ(want[i], rows[i]) << "row " << i + 1 << " (" << wantName << ", then " << rowsName << ")";
  }
}

TEST(MessageTables, EveryMessageOfTheCodeInTheReadmeAndTheManPage) {
  const auto code = CodeMessages();
  const auto readme = ReadmeMessages(FileLines(SOURCE_DIR "/README.md"));
  const auto man = ManMessages(FileLines(SOURCE_DIR "/man/MIVO.1"));
  ASSERT_GE(code.size(), 19u);
  ASSERT_FALSE(readme.empty());
  // The README against the code: texts and statuses.
  std::vector<MessageRow> readmeTexts;
  for (MessageRow row : readme) {
    if (row.English.empty() || row.ToDo.empty()) ADD_FAILURE() << "no English or nothing to do: " << row;
    row.English.clear();
    row.ToDo.clear();
    readmeTexts.push_back(row);
  }
  ExpectSameList(code, readmeTexts, "the code", "the README");
  // The man page against the README: every column.
  ExpectSameList(readme, man, "the README", "the man page");
}

TEST(MessageTables, ReadersTakeMarkupOffAndKeepWords) {
  const std::vector<std::string> md = {"## Messages", "", "| message | in English | status | what to do |",
                                       "|---|---|---|---|", "| Деление на ноль! | Division by zero! | 16 | Change `K`. |",
                                       ""};
  const std::vector<std::string> roff = {".SH MESSAGES", "Intro.", ".TP", ".B Деление на ноль!", "Division by zero!",
                                         "Status: 16.", "Change \\fBK\\fR.", ".SH ENVIRONMENT", ".TP", ".B X"};
  const std::vector<MessageRow> want = {{"Деление на ноль!", "16", "Division by zero!", "Change K."}};
  EXPECT_EQ(ReadmeMessages(md), want);
  EXPECT_EQ(ManMessages(roff), want);
  std::vector<std::string> changed = roff;
  changed[5] = "Status: 15.";
  EXPECT_NE(ManMessages(changed), want);
}

}  // namespace
