/*
 * Finds a system console font, decodes it and stores its glyphs by code page 437 byte, 16 bytes
 * for each of the 256 codes. load_console_font() walks the candidate paths; read_psf_font()
 * unpacks a file into memory and passes it to parse_psf_font(), which checks the header and
 * collects pairs of character and glyph number from the Unicode table. arrange() builds the font
 * from those pairs, or from the plain glyph order when there is no table. A failure comes back as
 * nullopt with a reason, and if no candidate works the result is a font of outlined boxes.
 */
#include "host/window/console_font.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "session/cp437.h"

namespace zorvante {

namespace {

constexpr uint8_t k_psf1_magic[2] = {0x36, 0x04};
constexpr uint8_t k_psf1_mode_512 = 0x01;
constexpr uint8_t k_psf1_mode_table = 0x02;
constexpr uint16_t k_psf1_separator = 0xFFFF;
// After this mark, up to the separator, come sequences of several characters that share the glyph.
// They stand for no single character, so the parser leaves them out of the map.
constexpr uint16_t k_psf1_sequence = 0xFFFE;
constexpr uint8_t k_psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t k_psf2_has_table = 0x01;
// Neither 0xFF nor 0xFE can occur in UTF-8, so both marks can be tested on the raw byte before
// decoding.
constexpr uint8_t k_psf2_separator = 0xFF;
constexpr uint8_t k_psf2_sequence = 0xFE;

// Does not check the range: the caller must know that four bytes follow `at`.
uint32_t le32(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The outlined box a character without a glyph gets.
void draw_missing_glyph(ConsoleFont& font, int c) {
  uint8_t* g = font.rows.data() + c * ConsoleFont::k_glyph_height;
  std::memset(g, 0, ConsoleFont::k_glyph_height);
  // 0x7E sets the six middle pixels and 0x42 the two sides, a box 6 wide and 12 tall; the empty
  // outer columns keep neighbouring boxes apart.
  g[2] = g[13] = 0x7E;
  for (int y = 3; y < 13; ++y) g[y] = 0x42;
}

// The glyphs of `glyph_bytes` (count glyphs of 16 bytes) put in code page 437 order by `glyph_of`.
LoadedConsoleFont arrange(std::span<const uint8_t> glyph_bytes,
                          const std::vector<std::pair<char32_t, int>>& glyph_of, bool has_table) {
  LoadedConsoleFont loaded;
  const int count = int(glyph_bytes.size() / ConsoleFont::k_glyph_height);
  for (int c = 0; c < 256; ++c) {
    int glyph = -1;
    if (!has_table) {
      // Without a table the byte is the glyph number, so only the first 256 glyphs of a larger
      // font are used, and codes past the end of a smaller one count as missing.
      glyph = c < count ? c : -1;
    } else {
      // A blank for 0x00 and the space; every other byte its code page 437 character.
      const char32_t u = k_cp437[std::size_t(c)];
      // The first match wins when the table gives a character to several glyphs.
      for (const auto& [code, g] : glyph_of)
        if (code == u) {
          glyph = g;
          break;
        }
    }
    if (glyph < 0) {
      draw_missing_glyph(loaded.font, c);
      // These three are blanked below, so a font without them lacks nothing.
      if (c != 0 && c != ' ' && c != 0xFF) ++loaded.missing;
      continue;
    }
    // `glyph` stays within `glyph_bytes` because both table readers stop once their glyph number
    // reaches the count.
    std::memcpy(loaded.font.rows.data() + c * ConsoleFont::k_glyph_height,
                glyph_bytes.data() + glyph * ConsoleFont::k_glyph_height, ConsoleFont::k_glyph_height);
  }
  // 0x00, the space and 0xFF (no-break space) are blank whatever the file says.
  for (const int c : {0, int(' '), 0xFF})
    std::memset(loaded.font.rows.data() + c * ConsoleFont::k_glyph_height, 0, ConsoleFont::k_glyph_height);
  return loaded;
}

// One UTF-8 character of `b` from `at`; advances `at`. Malformed bytes give U+FFFD.
char32_t next_utf8(std::span<const uint8_t> b, std::size_t& at, std::size_t end) {
  // The caller must ensure that `at` is below `end`: the first byte is read unchecked.
  const uint8_t c = b[at++];
  int more = 0;
  char32_t u = 0;
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0) {
    more = 1;
    u = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    more = 2;
    u = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    more = 3;
    u = c & 0x07;
  } else {
    return 0xFFFD;
  }
  for (; more > 0; --more) {
    // The offending byte is not consumed, so a separator right after a cut-off character is still
    // seen and the glyph count stays in step.
    if (at >= end || (b[at] & 0xC0) != 0x80) return 0xFFFD;
    // Each further byte adds six bits: E2 94 80 goes 0x2, 0x94, 0x2500.
    u = u << 6 | (b[at++] & 0x3F);
  }
  return u;
}

}  // namespace

std::optional<LoadedConsoleFont> parse_psf_font(std::span<const uint8_t> b, std::string& error) {
  std::vector<std::pair<char32_t, int>> glyph_of;
  if (b.size() >= 4 && b[0] == k_psf1_magic[0] && b[1] == k_psf1_magic[1]) {
    const uint8_t mode = b[2];
    const int height = b[3];
    const int count = (mode & k_psf1_mode_512) ? 512 : 256;
    if (height != ConsoleFont::k_glyph_height) {
      error = "glyphs are 8x" + std::to_string(height) + ", not 8x16";
      return std::nullopt;
    }
    // The header is 4 bytes, so 256 glyphs end at 4100 and 512 at 8196; the table, if there is
    // one, starts there.
    const std::size_t glyph_end = 4 + std::size_t(count) * 16;
    if (b.size() < glyph_end) {
      error = "the file ends inside its glyphs";
      return std::nullopt;
    }
    const bool has_table = (mode & k_psf1_mode_table) != 0;
    int glyph = 0;
    bool in_sequence = false;
    // Entries are 16-bit, low byte first. A table that is cut short is no error: the characters it
    // did not reach are drawn as boxes.
    for (std::size_t at = glyph_end; has_table && at + 1 < b.size() && glyph < count; at += 2) {
      const uint16_t u = uint16_t(b[at] | b[at + 1] << 8);
      if (u == k_psf1_separator) {
        ++glyph;
        in_sequence = false;
      } else if (u == k_psf1_sequence) {
        in_sequence = true;
      } else if (!in_sequence) {
        glyph_of.emplace_back(u, glyph);
      }
    }
    return arrange(b.subspan(4, glyph_end - 4), glyph_of, has_table);
  }
  // 32 bytes cover the header fields read below, the last of them at offset 28.
  if (b.size() >= 32 && std::memcmp(b.data(), k_psf2_magic, 4) == 0) {
    const uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16),
                   bytes_per_glyph = le32(b, 20);
    const uint32_t height = le32(b, 24), width = le32(b, 28);
    if (width != 8 || height != uint32_t(ConsoleFont::k_glyph_height) || bytes_per_glyph != 16) {
      error = "glyphs are " + std::to_string(width) + "x" + std::to_string(height) + ", not 8x16";
      return std::nullopt;
    }
    // The order matters: `header` is known to lie within the file before it is subtracted, so the
    // unsigned difference cannot wrap. The limit on `count` keeps the later conversion to int in
    // range.
    if (count > 65536 || header > b.size() || b.size() - header < std::size_t(count) * 16) {
      error = "the file ends inside its glyphs";
      return std::nullopt;
    }
    // The glyphs start where the header says it ends, so a header longer than 32 bytes is skipped
    // correctly.
    const std::size_t glyph_end = header + std::size_t(count) * 16;
    const bool has_table = (flags & k_psf2_has_table) != 0;
    int glyph = 0;
    bool in_sequence = false;
    // No step in the loop header: each branch moves `at` on by at least one byte, which is what
    // ends the loop.
    for (std::size_t at = glyph_end; has_table && at < b.size() && glyph < int(count);) {
      if (b[at] == k_psf2_separator) {
        ++glyph;
        in_sequence = false;
        ++at;
      } else if (b[at] == k_psf2_sequence) {
        in_sequence = true;
        ++at;
      } else {
        const char32_t u = next_utf8(b, at, b.size());
        // Characters inside a sequence are decoded all the same, to move past them.
        if (!in_sequence) glyph_of.emplace_back(u, glyph);
      }
    }
    return arrange(b.subspan(header, glyph_end - header), glyph_of, has_table);
  }
  error = "not a PSF console font";
  return std::nullopt;
}

std::optional<LoadedConsoleFont> read_psf_font(const std::filesystem::path& path, std::string& error) {
  // gzread reads plain files as they are, so one path serves .psf and .psf.gz.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open it";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 16384> chunk{};
  // Bounds the memory a small compressed file can expand into. Reading stops at most one chunk
  // past the limit, and what was read by then is still parsed.
  constexpr std::size_t k_max_bytes = 4 << 20;  // console fonts are a few kilobytes
  for (int n; (n = gzread(f, chunk.data(), unsigned(chunk.size()))) > 0 && bytes.size() < k_max_bytes;)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  int zerr = 0;
  const char* message = gzerror(f, &zerr);
  gzclose(f);
  if (zerr != Z_OK && zerr != Z_STREAM_END) {
    error = std::string("cannot read it (") + (message ? message : "damaged") + ")";
    return std::nullopt;
  }
  return parse_psf_font(bytes, error);
}

std::vector<std::filesystem::path> console_font_candidates() {
  std::vector<std::filesystem::path> paths;
  // Twelve paths: all four names in one directory come before the next directory.
  for (const char* dir :
       {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts", "/usr/lib/kbd/consolefonts"})
    for (const char* name :
         {"default8x16.psf.gz", "default8x16.psfu.gz", "Uni2-VGA16.psf.gz", "Lat15-VGA16.psf.gz"})
      paths.push_back(std::filesystem::path(dir) / name);
  return paths;
}

ConsoleFont load_console_font(std::string& warning) {
  std::string first_error;
  for (const std::filesystem::path& path : console_font_candidates()) {
    std::error_code ec;
    // A font that is not installed is no failure, so it leaves `first_error` alone.
    if (!std::filesystem::exists(path, ec)) continue;
    std::string error;
    if (std::optional<LoadedConsoleFont> loaded = read_psf_font(path, error)) return loaded->font;
    // Only the first failure is kept for the warning; if a later candidate loads, it is dropped
    // and `warning` stays untouched.
    if (first_error.empty()) first_error = path.string() + ": " + error;
  }
  ConsoleFont boxes;
  for (int c = 0; c < 256; ++c)
    if (c != 0 && c != ' ' && c != 0xFF) draw_missing_glyph(boxes, c);
  // A font that exists but could not be used is named with its reason; the advice to install one
  // appears only when none of the paths exists.
  warning = "no console font found (" +
            (first_error.empty() ? std::string("install Debian's console-data") : first_error) +
            "); the text screen in the window shows boxes, the terminal has the text";
  return boxes;
}

}  // namespace zorvante
