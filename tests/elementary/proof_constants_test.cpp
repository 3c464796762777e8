// The gappa scripts in tools/elementary prove bounds for the kernels'
// constants as the scripts spell them out. Each constant of a script's code
// carries "# kernel: FILE NAME" (or a comment line "# kernel: FILE NAME =
// VALUE", or ">= VALUE" for a proven bound the kernel's own must cover);
// this holds every one to the kernel's definition, bit for bit, so that no
// script proves a kernel that has changed since.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A hexadecimal or decimal literal as a double; false for anything else.
bool ParseLiteral(std::string text, double& value) {
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value of NAME ("kC0", "ExpLn2Part[1]") as the kernel file defines it:
// "constexpr double NAME = literal;" or "... NAME[n] = {a, b, ...};".
bool KernelValue(const std::string& source, const std::string& name, double& value, std::string& why) {
  std::string base = name;
  int index = -1;
  if (std::size_t open = name.find('['); open != std::string::npos) {
    base = name.substr(0, open);
    index = std::atoi(name.c_str() + open + 1);
  }
  const std::regex definition("\\bconstexpr\\s+double\\s+" + base + "\\s*(\\[\\d*\\])?\\s*=\\s*([^;]*);");
  std::smatch m;
  if (!std::regex_search(source, m, definition)) {
    why = "no definition of " + base;
    return false;
  }
  std::string text = m[2];
  if (index >= 0) {
    if (text.empty() || text.front() != '{' || text.back() != '}') {
      why = base + " is no table";
      return false;
    }
    std::stringstream items(text.substr(1, text.size() - 2));
    std::string item;
    for (int i = 0; std::getline(items, item, ','); ++i)
      if (i == index) return ParseLiteral(item, value) || (why = "entry is no literal: " + item, false);
    why = name + " is beyond the table";
    return false;
  }
  return ParseLiteral(text, value) || (why = base + " is no literal: " + text, false);
}

struct Held {
  std::string Script, Line, File, Name, Relation, Literal;
};

// Every marked constant of every script; a numeric assignment without a
// mark is reported as a failure.
std::vector<Held> MarkedConstants() {
  std::vector<Held> held;
  const fs::path dir = fs::path(SOURCE_DIR) / "tools" / "elementary";
  const std::regex assignment("^\\s*\\w+\\s*=\\s*([-+]?(0x[0-9a-fA-F.]+p[-+]?\\d+|[0-9.]+(e[-+]?\\d+)?))\\s*;\\s*(#.*)?$");
  const std::regex mark("#\\s*kernel:\\s*(\\S+)\\s+(\\S+)(\\s+(>?=)\\s+(\\S+))?\\s*$");
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".g") continue;
    const std::string script = entry.path().filename();
    std::stringstream lines(ReadAll(entry.path()));
    std::string code;  // the script without its comments
    std::vector<Held> bounds;
    int found = 0;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t hash = line.find('#');
      code += line.substr(0, hash) + "\n";
      std::smatch a, k;
      const bool assigns = std::regex_match(line, a, assignment);
      const bool marked = std::regex_search(line, k, mark);
      if (assigns && !marked) ADD_FAILURE() << script << ": a constant without its kernel: " << line;
      if (!marked) continue;
      ++found;
      Held h{script, line, k[1], k[2], k[4].matched ? std::string(k[4]) : "=", k[5]};
      if (assigns && !k[4].matched) h.Literal = a[1];
      else if (assigns) ADD_FAILURE() << script << ": a marked assignment names no second value: " << line;
      (assigns ? held : bounds).push_back(h);
    }
    // A value a mark names must be one the script's code uses.
    for (Held& b : bounds) {
      if (b.Literal.empty()) ADD_FAILURE() << script << ": a mark without a value: " << b.Line;
      else if (code.find(b.Literal) == std::string::npos)
        ADD_FAILURE() << script << ": " << b.Literal << " does not occur in the script's code";
      held.push_back(b);
    }
    EXPECT_GT(found, 0) << script << " holds no constant of a kernel";
  }
  return held;
}

TEST(ProofConstants, ScriptsUseTheKernelsConstants) {
  const std::vector<Held> held = MarkedConstants();
  ASSERT_FALSE(held.empty());
  for (const Held& h : held) {
    SCOPED_TRACE(h.Script + ": " + h.Line);
    const std::string source = ReadAll(fs::path(SOURCE_DIR) / "src" / "platform" / h.File);
    ASSERT_FALSE(source.empty()) << "no src/platform/" << h.File;
    double script = 0, kernel = 0;
    std::string why;
    ASSERT_TRUE(ParseLiteral(h.Literal, script)) << h.Literal;
    ASSERT_TRUE(KernelValue(source, h.Name, kernel, why)) << why;
    if (h.Relation == "=")
      EXPECT_TRUE(SameBits(script, kernel)) << h.Name << " is " << std::hexfloat << kernel << " in the kernel, "
                                            << script << " in the script";
    else
      EXPECT_GE(kernel, script) << h.Name << " lies below the proven bound";
  }
}

}  // namespace
