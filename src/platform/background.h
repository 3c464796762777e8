// The terminal's background colour decides how the light text colours are
// shown: on a dark background as the bright colours they always were, on a
// light one as darker shades that can be read there.
#pragma once

#include <cstdint>
#include <string_view>

enum class Background { Unknown, Dark, Light };

// What COLORFGBG ("fg;bg" or "fg;other;bg", the terminal's colour numbers)
// says about the background: its last field 7 or 9..15 is light, 0..6 or 8
// dark, anything else unknown.
Background BackgroundFromColorFgBg(std::string_view value);

// A colour (16-bit components) is a light background when dark text on it
// has more contrast than light text: relative luminance above 0.179, where
// its contrast ratios with black and with white are equal.
bool IsLightColour(std::uint16_t red, std::uint16_t green, std::uint16_t blue);

// Asks for the background colour (OSC 11), the terminal type (secondary
// device attributes), then the primary device attributes, which every
// terminal answers and so close the query.
std::string_view BackgroundQuery();

// SGR parameters for the foreground of a PC colour (0..15) on a light
// background: 7 is the default foreground, 15 the bold default foreground,
// 9..14 darker shades of their hue from the 256-colour cube (whose values are
// the same in every terminal that has it), each with a contrast of at least
// 5:1 against white and so 4.5:1 on any background of luminance 0.9 or more.
// The rest as on a dark background. Bold is switched off for all but 15.
std::string_view LightColourSgr(int pc);
// SGR parameters for a PC colour when the background is not known (the
// terminal did not answer in time): 7 and 15 as on a light background (the
// default foreground, bold for 15), which reads on any background; 9..14
// shades of their hue whose contrast is about 4:1 or more against both white
// and black; the rest as on a dark background.
std::string_view NeutralColourSgr(int pc);
// The normal attribute on a light or an unknown background (bold off too).
inline constexpr std::string_view kLightNormalSgr = "22;39;49";

// A secondary device attributes terminal type of a multiplexer (tmux 84,
// screen 83), which passes on only what it knows.
bool IsMultiplexerType(int type);
