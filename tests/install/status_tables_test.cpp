// The exit statuses as the code, the README and the man page list them: the
// same statuses with the same meanings, in the same order.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/status.h"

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

}  // namespace
