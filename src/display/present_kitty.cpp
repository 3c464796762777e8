/*
 * Turns a picture of palette numbers into kitty graphics escape sequences that send and show it.
 * Pixels become RGB bytes, the bytes one base64 text, and the text is cut into chunks, each in its
 * own sequence. Only the first carries the picture's size and format.
 */
#include "display/present.h"

namespace {

// Base64 text per escape sequence; the protocol allows at most 4096.
constexpr std::size_t kChunk = 4096;

void AppendBase64(std::string& out, const std::vector<unsigned char>& data) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  // Adding to i rather than subtracting from the unsigned size keeps inputs under two bytes from
  // wrapping.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(kDigits[(v >> 6) & 63]);
    out.push_back(kDigits[v & 63]);
  }
  // One byte left gives two digits and "==", two bytes give three digits and "=".
  if (i < data.size()) {
    unsigned v = data[i] << 16;
    if (i + 1 < data.size()) v |= data[i + 1] << 8;
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < data.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
}

}  // namespace

std::string EncodeKitty(const IndexedImage& image, const std::uint8_t palette[16][3]) {
  std::string out;
  if (image.Width <= 0 || image.Height <= 0) return out;
  std::vector<unsigned char> rgb;
  rgb.reserve(image.Pixels.size() * 3);
  for (std::uint8_t p : image.Pixels)
    for (int k = 0; k < 3; ++k) rgb.push_back(static_cast<unsigned char>(palette[p & 15][k] * 4));
  std::string data;
  AppendBase64(data, rgb);

  // a=T transmit and show, f=24 RGB, C=1 keep the cursor, q=2 no replies:
  // a reply would arrive as keys.
  std::string head = "a=T,f=24,s=" + std::to_string(image.Width) + ",v=" + std::to_string(image.Height) +
                     ",C=1,q=2";
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    // 64 by 48 pixels make 9216 bytes, so 12288 digits: the chunk at 8192 ends exactly there and
    // must already count as last.
    bool last = at + kChunk >= data.size();
    out.append("\x1b_G");
    out.append(at == 0 ? head : std::string("q=2")).append(",");
    out.append(last ? "m=0;" : "m=1;");
    out.append(data, at, kChunk);
    out.append("\x1b\\");
  }
  return out;
}
