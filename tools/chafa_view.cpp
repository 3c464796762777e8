// chafa_view FILE.pcx [COLUMNS ROWS] [--16]
//
// Prints a 16-colour PCX image (the plots' own format) the way chafa draws it
// with its default settings, sized like the programs' text-cell plot (the
// window, last row left free, keeping the aspect), so the two can be set side
// by side. --16 limits chafa to the 16 terminal colours; otherwise chafa's
// default canvas (true colour) is used.
#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Pixels;
};

// Version 5 PCX, 1 bit per pixel in 4 planes, run-length coded.
bool ReadPcx(const char* path, Rgb& image) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (f.size() < 128 || f[0] != 10 || f[2] != 1 || f[3] != 1 || f[65] != 4) return false;
  auto word = [&](int at) { return f[at] | (f[at + 1] << 8); };
  image.Width = word(8) - word(4) + 1;
  image.Height = word(10) - word(6) + 1;
  int bytesPerLine = word(66);
  if (image.Width <= 0 || image.Height <= 0 || bytesPerLine * 8 < image.Width) return false;
  image.Pixels.assign(static_cast<std::size_t>(image.Width) * image.Height * 3, 0);
  std::size_t at = 128;
  std::vector<unsigned char> line(static_cast<std::size_t>(bytesPerLine) * 4);
  for (int y = 0; y < image.Height; ++y) {
    std::size_t n = 0;
    while (n < line.size()) {
      if (at >= f.size()) return false;
      unsigned char b = f[at++];
      std::size_t run = 1;
      if ((b & 0xC0) == 0xC0) {
        run = b & 0x3F;
        if (at >= f.size()) return false;
        b = f[at++];
      }
      for (std::size_t k = 0; k < run && n < line.size(); ++k) line[n++] = b;
    }
    for (int x = 0; x < image.Width; ++x) {
      int c = 0;
      for (int plane = 0; plane < 4; ++plane)
        if (line[static_cast<std::size_t>(plane) * bytesPerLine + x / 8] & (0x80 >> (x % 8))) c |= 1 << plane;
      unsigned char* px = &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 3];
      std::memcpy(px, &f[16 + c * 3], 3);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chafa_view FILE.pcx [COLUMNS ROWS] [--16]\n");
    return 2;
  }
  Rgb image;
  if (!ReadPcx(argv[1], image)) {
    std::fprintf(stderr, "chafa_view: %s is not a 16-colour PCX image\n", argv[1]);
    return 1;
  }
  int columns = 80, rows = 24;
  bool sixteen = false;
  int numbers = 0;
  winsize ws = {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  }
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--16") == 0) sixteen = true;
    else if (numbers++ == 0) columns = std::atoi(argv[i]);
    else rows = std::atoi(argv[i]);
  }
  rows = rows > 1 ? rows - 1 : 1;  // the last row free, as the programs leave it
  chafa_calc_canvas_geometry(image.Width, image.Height, &columns, &rows, 0.5f, FALSE, FALSE);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  if (sixteen) chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, image.Pixels.data(), image.Width, image.Height,
                               image.Width * 3);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  GString* text = chafa_canvas_print(canvas, info);
  std::fwrite(text->str, 1, text->len, stdout);
  std::fputs("\x1b[0m", stdout);
  g_string_free(text, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return 0;
}
