/*
 * Carries text between encodings: CP866 from the problem files and locale text from arguments
 * become UTF-8, and the report's UTF-8 goes out in the locale's set. The outgoing side is a stdio
 * stream whose write and close callbacks share one Converter, which holds back a character split
 * between writes. Where no conversion can be set up, that step is skipped. A stream from
 * LocaleStream must end in EndLocaleStream, because closing it is what writes the held-back bytes.
 */
#include "check/text.h"

#include <iconv.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/cp866.h"

std::string Shown(std::string_view cp866) {
  std::string out;
  for (char ch : cp866) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code == 127) {
      // The control pictures (U+2400..U+2421) keep the caret aligned.
      cp866::PutUtf8(out, code == 127 ? 0x2421 : 0x2400 + code);
    } else {
      cp866::AppendUtf8(out, code);
    }
  }
  return out;
}

std::string Quoted(std::string_view cp866) {
  std::string quoted(1, '`');
  quoted += Shown(cp866);
  quoted += '`';
  return quoted;
}

std::string UnknownName(int number) {
  std::string name(1, 'y');
  name += std::to_string(number);
  return name;
}

namespace {

// The length of the UTF-8 sequence that starts `s` (its code point in
// `code`), or 0 when it is none.
std::size_t Utf8Sequence(std::string_view s, char32_t& code) {
  // `s` must not be empty. C0 and C1 could only start overlong forms and F5 upward would exceed
  // U+10FFFF, so none of them starts a sequence.
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? (lead <= 0xEF ? 3 : 0) : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || s.size() < length) return 0;
  // The mask keeps the lead byte's payload, 0x1F for two bytes: D0 90 gives 0x10, then 0x10 << 6 |
  // 0x10 = U+0410.
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, such as three bytes for a code below 0x800, and surrogates.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendByteCode(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[(code >> 4) & 15]);
  out.push_back(kHex[code & 15]);
}

// The text in UTF-8: converted from the locale's Cyrillic character set
// where that is in force, else taken as it is.
std::string FromLocale(std::string_view text) {
  const char* codeset = CyrillicCharacterSet();
  if (!codeset) return std::string(text);
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  // A failure part way discards what was converted, and the caller gets the original text whole.
  const bool whole = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!whole) return std::string(text);
  out.resize(out.size() - toLeft);
  return out;
}

// A stream that converts the report's UTF-8 to the locale's character set.
struct Converter {
  FILE* To;
  iconv_t Cd;
  std::string Pending;  // the start of a character cut between two writes
};

bool Flush(Converter& c, bool last) {
  char buffer[1024];
  char* in = c.Pending.data();
  std::size_t inLeft = c.Pending.size();
  while (inLeft > 0) {
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t r = iconv(c.Cd, &in, &inLeft, &to, &toLeft);
    // Saved at once, since the fwrite below may change errno. A full buffer (E2BIG) needs no case
    // of its own: the loop goes round with an empty one.
    const int why = r == static_cast<std::size_t>(-1) ? errno : 0;
    if (to > buffer && std::fwrite(buffer, 1, static_cast<std::size_t>(to - buffer), c.To) !=
                           static_cast<std::size_t>(to - buffer))
      return false;
    if (why == EILSEQ || (why == EINVAL && last)) {
      // No such character here: a question mark for it.
      if (std::fputc('?', c.To) == EOF) return false;
      char32_t code;
      // Skipping the whole sequence gives one mark per character, not one per byte.
      const std::size_t skip = Utf8Sequence(std::string_view(in, inLeft), code);
      in += skip > 0 ? skip : 1;
      inLeft -= skip > 0 ? skip : 1;
    } else if (why == EINVAL) {
      break;  // the rest comes with the next write
    }
  }
  c.Pending.erase(0, c.Pending.size() - inLeft);
  return true;
}

ssize_t ConverterWrite(void* cookie, const char* data, std::size_t size) {
  auto& c = *static_cast<Converter*>(cookie);
  c.Pending.append(data, size);
  // The full size counts as written even when a cut character stays in Pending.
  return Flush(c, false) ? static_cast<ssize_t>(size) : -1;
}

int ConverterClose(void* cookie) {
  auto* c = static_cast<Converter*>(cookie);
  // No more bytes will come, so a cut character now becomes '?'. `To` stays open for
  // EndLocaleStream to flush.
  const bool ok = Flush(*c, true);
  iconv_close(c->Cd);
  delete c;
  return ok ? 0 : -1;
}

}  // namespace

std::string Argument(std::string_view text) {
  const std::string utf8 = FromLocale(text);
  std::string_view rest = utf8;
  std::string out;
  while (!rest.empty()) {
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (byte < 0x20 || byte == 0x7F) {
      cp866::PutUtf8(out, byte == 0x7F ? 0x2421 : 0x2400 + byte);
      rest.remove_prefix(1);
      continue;
    }
    if (byte < 0x80) {
      out.push_back(rest[0]);
      rest.remove_prefix(1);
      continue;
    }
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(rest, code);
    // U+009B arrives as C2 9B and is shown as \x9b, both bytes skipped; a stray FF is shown as
    // \xff and reading resumes at the next byte.
    if (length == 0 || code < 0xA0) {
      AppendByteCode(out, length == 0 ? byte : static_cast<unsigned>(code));
      rest.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    out.append(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  return out;
}

FILE* LocaleStream(FILE* to) {
  const char* codeset = CyrillicCharacterSet();
  if (!codeset) return to;
  iconv_t cd = iconv_open(codeset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return to;
  auto* converter = new Converter{to, cd, {}};
  cookie_io_functions_t io = {};
  io.write = ConverterWrite;
  io.close = ConverterClose;
  FILE* stream = fopencookie(converter, "w", io);
  if (!stream) {
    // Without a stream no close callback will run, so both are released here.
    iconv_close(cd);
    delete converter;
    return to;
  }
  return stream;
}

bool EndLocaleStream(FILE* stream, FILE* to) {
  bool ok = true;
  if (stream != to) {
    // The error flag has to be read before fclose, which ends the stream's life.
    ok = std::fflush(stream) == 0 && !std::ferror(stream);
    // fclose stands first so that it runs even after a failed flush.
    ok = std::fclose(stream) == 0 && ok;
  }
  // `to` is flushed last because closing the converter may have written to it.
  return std::fflush(to) == 0 && !std::ferror(to) && ok;
}
