/*
 * Judges a terminal's background as light or dark, and turns PC colour numbers into SGR parameters
 * to match. The functions share no state, so they can be called in any order. The console picks
 * one of the two tables by the background it holds and adds the escape prefix and the final m
 * itself.
 */
#include "platform/background.h"

#include <cmath>

Background BackgroundFromColorFgBg(std::string_view value) {
  std::size_t semi = value.rfind(';');
  if (semi == std::string_view::npos) return Background::Unknown;
  std::string_view bg = value.substr(semi + 1);
  // An empty field or a word such as "default" ends here; two digits at most keep n below 100.
  if (bg.empty() || bg.size() > 2) return Background::Unknown;
  int n = 0;
  for (char c : bg) {
    if (c < '0' || c > '9') return Background::Unknown;
    n = n * 10 + (c - '0');
  }
  if (n > 15) return Background::Unknown;
  return n == 7 || n >= 9 ? Background::Light : Background::Dark;
}

namespace {

// Undoes the sRGB curve, which is linear near black, because luminance weights apply only to
// linear light.
double Linear(std::uint16_t component) {
  double c = component / 65535.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

bool IsLightColour(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  double luminance = 0.2126 * Linear(red) + 0.7152 * Linear(green) + 0.0722 * Linear(blue);
  // (L + 0.05) / 0.05 > 1.05 / (L + 0.05)
  return (luminance + 0.05) * (luminance + 0.05) > 1.05 * 0.05;
}

std::string_view BackgroundQuery() { return "\x1b]11;?\x1b\\\x1b[>c\x1b[c"; }

std::string_view LightColourSgr(int pc) {
  // Contrast on white: 19 (0,0,175) 13.0, 22 (0,95,0) 8.0, 23 (0,95,95) 7.5,
  // 124 (175,0,0) 7.4, 127 (175,0,175) 6.1, 94 (135,95,0) 5.7.
  static constexpr std::string_view kSgr[16] = {
      "22;30",       "22;34",       "22;32",      "22;36",      "22;31",       "22;35",
      "22;33",       "22;39",       "22;90",      "22;38;5;19", "22;38;5;22",  "22;38;5;23",
      "22;38;5;124", "22;38;5;127", "22;38;5;94", "1;39",
  };
  // The mask keeps the index inside the table: 16 wraps to 0.
  return kSgr[pc & 15];
}

// Differs from the light table only in entries 9 to 14.
std::string_view NeutralColourSgr(int pc) {
  // Contrast on white / on black: 63 (95,95,255) 4.6 / 4.6, 28 (0,135,0)
  // 4.7 / 4.5, 30 (0,135,135) 4.4 / 4.8, 196 (255,0,0) 4.0 / 5.3,
  // 164 (215,0,215) 4.3 / 4.9, 100 (135,135,0) 3.8 / 5.5. No colour reaches
  // more than 4.6 on both.
  static constexpr std::string_view kSgr[16] = {
      "22;30",       "22;34",       "22;32",      "22;36",      "22;31",       "22;35",
      "22;33",       "22;39",       "22;90",      "22;38;5;63", "22;38;5;28",  "22;38;5;30",
      "22;38;5;196", "22;38;5;164", "22;38;5;100", "1;39",
  };
  return kSgr[pc & 15];
}

bool IsMultiplexerType(int type) { return type == 84 || type == 83; }
