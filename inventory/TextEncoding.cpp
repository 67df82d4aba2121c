#include "TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace zarvent::inventory {

namespace {

constexpr std::string_view kUtf8Bom = "\xef\xbb\xbf";

// GB18030 to UTF-8; nothing at the first byte that is not GB18030.
std::optional<std::string> FromGb18030(std::string_view bytes) {
  iconv_t convert = iconv_open("UTF-8", "GB18030");
  if (convert == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A GB18030 character of one byte is one in UTF-8, of two at most three,
  // of four at most four: twice the input is room enough.
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(convert, &in, &inLeft, &to, &outLeft);
  // Flush any state (GB18030 has none; harmless).
  const bool ok = done != static_cast<std::size_t>(-1) && inLeft == 0 &&
                  iconv(convert, nullptr, nullptr, &to, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::optional<std::size_t> Utf8CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 1;
    char32_t c = lead, min = 0;
    if (lead >= 0x80) {
      if ((lead & 0xe0) == 0xc0)
        length = 2, min = 0x80, c = lead & 0x1f;
      else if ((lead & 0xf0) == 0xe0)
        length = 3, min = 0x800, c = lead & 0x0f;
      else if ((lead & 0xf8) == 0xf0)
        length = 4, min = 0x10000, c = lead & 0x07;
      else
        return std::nullopt;
      if (length > text.size() - i) return std::nullopt;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xc0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3f);
      }
      if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return std::nullopt;
    }
    i += length;
  }
  return count;
}

std::optional<std::string> TextAsUtf8(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) {
    bytes.remove_prefix(kUtf8Bom.size());
    if (!Utf8CodePoints(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  if (Utf8CodePoints(bytes)) return std::string(bytes);
  std::optional<std::string> converted = FromGb18030(bytes);
  // GB18030's own byte order mark (84 31 95 33) becomes U+FEFF.
  if (converted && converted->starts_with(kUtf8Bom)) converted->erase(0, kUtf8Bom.size());
  return converted;
}

}  // namespace zarvent::inventory
