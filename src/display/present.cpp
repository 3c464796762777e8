/*
 * Draws the framebuffer on the terminal as sixel, kitty graphics or coloured text cells.
 * PresentDisplay gets the presenter from ChoosePresenter, sizes pixel pictures with FitImage
 * (which hands scaling to ReduceImage or ScaleUpImage) and sends erasures and encoded picture as
 * one string. g_present carries the terminal's answers and the last frame's presenter and size
 * between calls, and what gets erased depends on them. PresentForget drops the record of the last
 * frame but keeps the answers, so the terminal is not asked again.
 */
#include "display/present.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// The terminal answers within a few milliseconds; a terminal that never
// answers costs this much once.
constexpr int kQueryTimeoutMs = 300;

struct PresentState {
  // Set once the choice is final. The Blocks returned while a key waits leaves it false, so a
  // later frame asks again.
  bool Queried = false;
  Presenter Chosen = Presenter::Blocks;
  int SixelWidth = DefaultSixelLimit;  // the largest sixel image to send
  int SixelHeight = DefaultSixelLimit;
  bool Shown = false;  // something is on the graphics screen
  Presenter LastUsed = Presenter::Blocks;
  // In pixels for sixel and kitty, in window cells for blocks; meaningful only while Shown is
  // true.
  int LastWidth = 0;
  int LastHeight = 0;
  // Not owned: the object must stay alive until the override is reset or replaced.
  const PresentOverride* Override = nullptr;
};

PresentState g_present;

// Deletes every kitty image and frees its data; no reply.
constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";

// MaxX and MaxY are the last coordinates, so 639 and 479 need 640 * 480 = 307200 pixels. FitImage
// divides by these sizes and relies on this check.
bool HasFrame(const DisplayState& d) {
  return d.MaxX >= 0 && d.MaxY >= 0 &&
         d.Pixels.size() == static_cast<std::size_t>(d.MaxX + 1) * static_cast<std::size_t>(d.MaxY + 1);
}

// Picks the presenter, asking the terminal the first time no key is waiting.
Presenter ChoosePresenter() {
  if (g_present.Override) return g_present.Override->Use;
  if (g_present.Queried) return g_present.Chosen;
  int fd = KeyboardFd();
  if (fd < 0) {
    // Nobody to read the answer: blocks work everywhere.
    g_present.Queried = true;
    g_present.Chosen = Presenter::Blocks;
    return g_present.Chosen;
  }
  // A waiting key would be read past by the query; ask on a later wait.
  if (KeyWaiting()) return Presenter::Blocks;
  std::string keys;
  QueryReplies r = QueryTerminal(fd, kQueryTimeoutMs, keys);
  // Keys typed during the wait arrive on the same descriptor as the reply; without handing them
  // back they would be lost.
  if (!keys.empty()) KeyboardKeep(keys);
  g_present.Queried = true;
  g_present.Chosen = r.Sixel ? Presenter::Sixel : r.Kitty ? Presenter::Kitty : Presenter::Blocks;
  // Queried is already set, so this second question gets one chance; if it is skipped or brings no
  // size, the default limits stay.
  if (g_present.Chosen == Presenter::Sixel && !ConsoleBehindMultiplexer() && !KeyWaiting()) {
    keys.clear();
    QuerySixelGeometry(fd, kQueryTimeoutMs, r, keys);
    if (!keys.empty()) KeyboardKeep(keys);
    if (r.SixelWidth > 0 && r.SixelHeight > 0) {
      g_present.SixelWidth = r.SixelWidth;
      g_present.SixelHeight = r.SixelHeight;
    }
  }
  return g_present.Chosen;
}

}  // namespace

IndexedImage FitImage(const DisplayState& d, const TerminalWindow& w, int limitWidth, int limitHeight) {
  IndexedImage image;
  int sw = d.MaxX + 1;
  int sh = d.MaxY + 1;
  const bool known = w.PixelWidth > 0 && w.PixelHeight > 0;
  long long availW = known ? w.PixelWidth : 0;
  // One text row is held back: 480 pixels in 24 rows leave 480 - 20 = 460.
  long long availH = known ? w.PixelHeight - (w.Rows > 0 ? w.PixelHeight / w.Rows : 0) : 0;
  // A limit bounds the picture as the window does; the unknown window too.
  const long long cellH = known && w.Rows > 0 ? w.PixelHeight / w.Rows : 0;
  if (limitWidth > 0) availW = availW > 0 ? std::min<long long>(availW, limitWidth) : limitWidth;
  // With 16-pixel cells a limit of 1000 becomes 62 * 16 = 992. A picture 1000 high would be padded
  // to 1008, over the limit.
  if (limitHeight > 0) {
    // Whole cell rows below the limit: padding to them stays within it.
    long long limit = cellH > 0 && limitHeight >= cellH ? limitHeight / cellH * cellH : limitHeight;
    availH = availH > 0 ? std::min(availH, limit) : limit;
  }
  // An axis without a usable bound is 0 here; the factor below then comes out as 0 and the picture
  // stays 1:1.
  if (availW <= 0 || availH <= 0 || (sw <= availW && sh <= availH)) {
    image.Width = sw;
    image.Height = sh;
    image.Pixels = d.Pixels;
    // The tighter axis decides: 640x480 in 1920x1060 gives min(3, 2, 4) = 2.
    long long factor = std::min<long long>({availW / sw, availH / sh, MaxScaleUp});
    if (factor >= 2) return ScaleUpImage(image, static_cast<int>(factor));
    return image;
  }
  int dw, dh;
  // Cross-multiplying finds the tighter axis without rounding. For 640x480 in 500x460, 240000 <=
  // 294400, so the width leads and the result is 500x375.
  if (availW * sh <= availH * sw) {
    dw = static_cast<int>(std::min<long long>(availW, sw));
    dh = static_cast<int>(std::max<long long>(1, static_cast<long long>(sh) * dw / sw));
  } else {
    dh = static_cast<int>(std::min<long long>(availH, sh));
    dw = static_cast<int>(std::max<long long>(1, static_cast<long long>(sw) * dh / sh));
  }

  IndexedImage whole{sw, sh, d.Pixels};
  return ReduceImage(whole, dw, dh);
}

IndexedImage PadToCellRows(const IndexedImage& image, const TerminalWindow& w, std::uint8_t background) {
  if (w.PixelHeight <= 0 || w.Rows <= 0 || image.Width <= 0) return image;
  const int cellH = w.PixelHeight / w.Rows;
  if (cellH <= 0 || image.Height % cellH == 0) return image;
  IndexedImage padded = image;
  // A remainder is certain here, so adding one rounds up: 470 rows with 20-pixel cells become 480.
  padded.Height = (image.Height / cellH + 1) * cellH;
  padded.Pixels.resize(static_cast<std::size_t>(padded.Width) * padded.Height, background);
  return padded;
}

IndexedImage ReduceImage(const IndexedImage& src, int dw, int dh) {
  int sw = src.Width;
  int sh = src.Height;
  IndexedImage image;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return image;
  // Counted over the whole picture, not per block, so a curve's colour ranks the same wherever it
  // crosses the grid.
  long long count[16] = {};
  for (std::uint8_t p : src.Pixels) ++count[p & 15];

  image.Width = dw;
  image.Height = dh;
  image.Pixels.assign(static_cast<std::size_t>(dw) * dh, 0);
  for (int y = 0; y < dh; ++y) {
    int y0 = static_cast<int>(static_cast<long long>(y) * sh / dh);
    // Blocks differ in size: going from 480 rows to 375, row 3 covers source rows 3 and 4, row 0
    // just row 0. The max keeps a block from being empty.
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / dh));
    for (int x = 0; x < dw; ++x) {
      int x0 = static_cast<int>(static_cast<long long>(x) * sw / dw);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / dw));
      int best = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          int c = src.Pixels[static_cast<std::size_t>(yy) * sw + xx] & 15;
          // Equal counts go to the higher colour number, so the result does not depend on scan
          // order.
          if (c != 0 && (best == 0 || count[c] < count[best] || (count[c] == count[best] && c > best)))
            best = c;
        }
      image.Pixels[static_cast<std::size_t>(y) * dw + x] = static_cast<std::uint8_t>(best);
    }
  }
  return image;
}

IndexedImage ScaleUpImage(const IndexedImage& src, int factor) {
  if (factor <= 1 || src.Width <= 0 || src.Height <= 0) return src;
  IndexedImage image;
  image.Width = src.Width * factor;
  image.Height = src.Height * factor;
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height);
  for (int y = 0; y < src.Height; ++y) {
    std::uint8_t* row = &image.Pixels[static_cast<std::size_t>(y) * factor * image.Width];
    const std::uint8_t* from = &src.Pixels[static_cast<std::size_t>(y) * src.Width];
    for (int x = 0; x < src.Width; ++x) std::fill_n(row + static_cast<std::size_t>(x) * factor, factor, from[x]);
    // The first row of each band is already widened, so the others are plain copies of it.
    for (int k = 1; k < factor; ++k) std::copy_n(row, image.Width, row + static_cast<std::size_t>(k) * image.Width);
  }
  return image;
}

bool PresentDisplay(DisplayState& d) {
  // The one failure: graphics are on, but the console takes no escapes. Having nothing to draw
  // counts as success.
  if (d.InGraphics && !ConsoleIsBatch() && !ConsoleEscapes()) return false;
  if (!d.InGraphics || ConsoleIsBatch() || !HasFrame(d)) return true;
  Presenter use = ChoosePresenter();
  TerminalWindow window = g_present.Override ? g_present.Override->Window : CurrentWindow();

  std::string out;
  // Done even when the size is unchanged, so images do not pile up frame after frame.
  if (g_present.Shown && g_present.LastUsed == Presenter::Kitty) out.append(kKittyDeleteAll);
  IndexedImage image;
  if (use == Presenter::Sixel)
    image = PadToCellRows(FitImage(d, window, g_present.SixelWidth, g_present.SixelHeight), window, 0);
  else if (use == Presenter::Kitty)
    image = FitImage(d, window);
  // A smaller picture than the last one, or another kind, leaves remains.
  int width = use == Presenter::Blocks ? window.Columns : image.Width;
  int height = use == Presenter::Blocks ? window.Rows : image.Height;
  if (g_present.Shown && (use != g_present.LastUsed || width != g_present.LastWidth || height != g_present.LastHeight))
    out.append(ClearScreenBlack);
  // Homing the cursor lets a frame of the same kind and size overwrite the last one without a
  // clear.
  out.append("\x1b[H");
  switch (use) {
    case Presenter::Sixel:
      out.append(EncodeSixel(image, d.Palette));
      break;
    case Presenter::Kitty:
      out.append(EncodeKitty(image, d.Palette));
      break;
    case Presenter::Blocks: {
      IndexedImage whole;
      whole.Width = d.MaxX + 1;
      whole.Height = d.MaxY + 1;
      whole.Pixels = d.Pixels;
      out.append(EncodeBlocks(whole, window, d.Texts, LocaleBlockCharset(),
                              ConsoleHas256Colours() ? d.Palette : nullptr));
      break;
    }
  }
  g_present.Shown = true;
  g_present.LastUsed = use;
  g_present.LastWidth = width;
  g_present.LastHeight = height;
  ConsoleWriteRaw(out);
  ConsoleFlush();
  return true;
}

void PresentForget() {
  if (g_present.Shown && g_present.LastUsed == Presenter::Kitty) ConsoleWriteRaw(kKittyDeleteAll);
  // The next frame will take the screen as empty and send neither the deletion nor the clear.
  g_present.Shown = false;
}

void PresentOverrideForTest(const PresentOverride* o) {
  g_present.Override = o;
  // The first frame under the new setting then does not depend on what was shown before.
  g_present.Shown = false;
}
