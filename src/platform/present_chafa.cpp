#include <chafa.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/present.h"

namespace {

// Colours that the 16-colour canvas matches to exactly the text colour of
// each ANSI number (0..7 normal, 8..15 bright), so every colour number of the
// picture comes out as the terminal's own colour of that number, the same as
// the text console shows it.
constexpr unsigned char kAnsiShades[16][3] = {
    {0x00, 0x00, 0x00}, {0x60, 0x00, 0x00}, {0x00, 0x60, 0x00}, {0x60, 0x60, 0x00},
    {0x00, 0x00, 0x60}, {0x60, 0x00, 0x60}, {0x00, 0x60, 0x60}, {0xC0, 0xC0, 0xC0},
    {0x60, 0x60, 0x60}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};


}  // namespace

std::string EncodeBlocks(const IndexedImage& image, const TerminalWindow& w) {
  std::string out;
  if (image.Width <= 0 || image.Height <= 0) return out;
  int columns = w.Columns > 0 ? w.Columns : 80;
  int rows = w.Rows > 0 ? w.Rows : 24;
  rows = std::max(1, rows - 1);  // the last row free: no scrolling
  // Cell shape: width / height, the usual 1:2 when the terminal does not say.
  float fontRatio = 0.5f;
  if (w.PixelWidth > 0 && w.PixelHeight > 0 && w.Columns > 0 && w.Rows > 0)
    fontRatio = (static_cast<float>(w.PixelWidth) / w.Columns) / (static_cast<float>(w.PixelHeight) / w.Rows);
  chafa_calc_canvas_geometry(image.Width, image.Height, &columns, &rows, fontRatio, FALSE, FALSE);
  columns = std::max(1, columns);
  rows = std::max(1, rows);

  // 2x2 points a cell, each point drawn as a crisp 4x4 square of the 8x8
  // cell chafa matches symbols against.
  IndexedImage points = ReduceImage(image, columns * 2, rows * 2);
  int width = columns * 8;
  int height = rows * 8;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int c = points.Pixels[static_cast<std::size_t>(y / 4) * points.Width + x / 4] & 15;
      const unsigned char* shade = kAnsiShades[AnsiColourOf(c)];
      unsigned char* px = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      px[0] = shade[0];
      px[1] = shade[1];
      px[2] = shade[2];
    }

  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF |
                                            CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_symbol_map(config, symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), width, height, width * 3);
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(db);
  GString* text = chafa_canvas_print(canvas, info);

  // Rows end in LF; the terminal is in raw input mode but its output mode is
  // the user's, so say CR LF.
  out.reserve(text->len + static_cast<std::size_t>(rows));
  for (gsize i = 0; i < text->len; ++i) {
    char c = text->str[i];
    if (c == '\n') out.append("\r\n");
    else out.push_back(c);
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);

  g_string_free(text, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return out;
}
