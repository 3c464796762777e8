/*
 * Predicts what MIVO and MIPA do with a file name and words the outcome for the user. The name is
 * cut first, then searched for blanks, then judged by its extension, and the first obstacle found
 * decides the message. When a cut name still passes the extension rule, the disk is consulted to
 * see what it would lead to.
 */
#include "check/names.h"

#include <sys/stat.h>

#include "check/stops.h"
#include "platform/file_names.h"

namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
std::size_t Characters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Mixed case such as ".Rhs" fails; the point belongs to the extension.
bool GoodExtension(std::string_view extension, bool equations) {
  return equations ? extension == ".rhs" || extension == ".RHS" : extension == ".ivp" || extension == ".IVP";
}

}  // namespace

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

NameVerdict ProgramNameVerdict(std::string_view name, bool equations, std::string_view folder) {
  NameVerdict v;
  v.Kept = FirstCharacters(name, kPathCharacters);
  v.Cut = v.Kept.size() < name.size();
  const PathParts parts = SplitPath(v.Kept);
  const char* kind = equations ? ".RHS" : ".IVP";
  const std::string refused = StatusTag(equations ? Exit::EquationsExtension : Exit::ConditionsExtension);
  // The whole name is searched, not just the kept part. The cast keeps bytes above 127 from
  // turning negative and passing for control characters.
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= 32) {
      v.Message = "the name holds a blank or a control character: MIVO and MIPA split their arguments there";
      return v;
    }
  }
  if (!v.Cut) {
    v.Accepted = GoodExtension(parts.Extension, equations);
    if (!v.Accepted)
      v.Message = std::string("MIVO and MIPA refuse this name: the ") + (equations ? "equations" : "conditions") +
                  " file must end in " + (equations ? ".rhs or .RHS " : ".ivp or .IVP ") + refused;
    return v;
  }
  // What a cut name leads to.
  std::string outcome;
  // Accepted stays false on this path even if the extension passes, since the programs would open
  // a different name.
  if (!GoodExtension(parts.Extension, equations)) {
    outcome = parts.Extension.empty() ? "no extension is left, so they refuse it as not " + std::string(kind) + " " +
                                            refused
                                      : "its extension is `" + parts.Extension + "`, so they refuse it as not " +
                                            kind + " " + refused;
  } else {
    struct stat st;
    const std::string kept = std::string(folder) + v.Kept;
    if (::stat(kept.c_str(), &st) == 0)
      outcome = "it passes the extension check and they open `" + v.Kept + "`, another file";
    else
      outcome = "it passes the extension check and opening it fails " +
                StatusTag(equations ? Exit::EquationsUnopenable : Exit::ConditionsUnopenable);
  }
  // The longest name that works: the cut name itself when its extension
  // passes, else the name shortened in front of its extension.
  const PathParts whole = SplitPath(name);
  // For "longequations.rhs" the cut leaves "longequation", without an extension; 12 - 4 = 8
  // characters of the stem plus ".rhs" give "longequa.rhs". It stays empty when the whole name has
  // no valid extension either.
  std::string longest;
  if (GoodExtension(parts.Extension, equations)) longest = v.Kept;
  else if (GoodExtension(whole.Extension, equations))
    longest = FirstCharacters(name.substr(0, name.find('.')), kPathCharacters - whole.Extension.size()) +
              whole.Extension;
  v.Message = "the name has " + std::to_string(Characters(name)) +
              " characters; MIVO and MIPA keep the first 12, `" + v.Kept + "`: " + outcome;
  if (!longest.empty()) v.Message += "; the longest name that works is `" + longest + "` (rename the file)";
  else v.Message += std::string("; rename the file to at most 8 characters and ") + (equations ? ".rhs" : ".ivp");
  return v;
}
