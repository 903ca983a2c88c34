/*
 * Decodes the x86 drawing routines of the glyph blob into per-plane store lists by matching their
 * bytes against a fixed grammar, without running them. parse_glyph_blob checks the size and hands
 * over to parse_glyph_code, which checks the dispatcher, the table and the zero gap, then gives
 * each routine in turn to a RoutineReader. Where one routine ends is where the next must begin, so
 * the whole blob is accounted for. Errors travel up as strings, empty meaning success, and the
 * first one rejects the whole font.
 */
#include "display/glyph_font.h"

namespace zorvante {

namespace {

// shl bx, 1 / jmp cs:[bx + 6]
constexpr std::array<uint8_t, 6> k_dispatcher{0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06};
// The table holds one 16-bit offset per glyph: 37 entries take 74 bytes, so it ends at 6 + 74 =
// 80, where the zero bytes begin. They run up to the first routine at 134.
constexpr std::size_t k_table_offset = 6;
constexpr std::size_t k_zero_offset = 80;
constexpr std::size_t k_first_routine = 134;
constexpr int k_row_bytes = 80;

constexpr uint8_t k_mov_al = 0xB0;
// Because this value closes a section, colour 0xFF cannot occur as ink.
constexpr uint8_t k_section_close = 0xFF;  // B0 FF ends a plane section

// The order must match the numbers glyph_index gives: letters, digits, then the space at 36.
constexpr char k_glyph_names[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

// Pads with zeros to exactly `digits` characters and drops higher digits, so 10 with two digits
// gives "0A".
std::string hex(unsigned value, int digits) {
  constexpr char k_digits[] = "0123456789ABCDEF";
  std::string text(std::size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[std::size_t(i)] = k_digits[value & 0xF];
  return text;
}

std::string glyph_name(std::size_t g) {
  const std::string character = g == k_space_glyph ? "space" : std::string("'") + k_glyph_names[g] + "'";
  return "glyph " + std::to_string(g) + " (" + character + ")";
}

// Reads one routine starting at `pos`; leaves `pos` just after its far return.
class RoutineReader {
 public:
  RoutineReader(std::span<const uint8_t> blob, std::size_t glyph, std::size_t pos)
      : blob_(blob), glyph_(glyph), pos_(pos) {}

  std::size_t position() const { return pos_; }

  // Returns an empty string on success.
  std::string read(Glyph& glyph) {
    // The planes must be read in this order, as each section starts where the last one ended. A
    // glyph without ink still has all four sections.
    for (std::size_t plane = 0; plane < 4; ++plane) {
      if (std::string error = read_plane_select(plane); !error.empty()) return error;
      if (std::string error = read_runs(plane, glyph.planes[plane]); !error.empty()) return error;
    }
    const std::size_t at = pos_;
    if (!has(4)) return cut_off("the return");
    // These bytes are mov ax, a with a zero high byte, then a far return: the routine hands its
    // advance back in AX.
    if (blob_[pos_] != 0xB8 || blob_[pos_ + 2] != 0x00 || blob_[pos_ + 3] != 0xCB) {
      return fault(at, "expected the return B8 a 00 CB after plane 3, found " + bytes_at(at, 4));
    }
    glyph.advance = blob_[pos_ + 1];
    pos_ += 4;
    if (glyph.advance == 0 || glyph.advance > k_glyph_max_advance) {
      return fault(at, "advance " + std::to_string(glyph.advance) + " is outside 1 to " +
                           std::to_string(k_glyph_max_advance) + " columns");
    }
    // Every store must fall inside the glyph's cell: the advance wide, k_glyph_max_rows tall. Text layout
    // and the title's hidden rows below the screen rely on it.
    for (std::size_t plane = 0; plane < 4; ++plane) {
      // This has to wait until the advance is known, since it follows the stores in the routine.
      // Displacement 165, for example, is row 2, byte column 5, which an advance of 5 rejects
      // because its columns are 0 to 4.
      for (const GlyphStore& store : glyph.planes[plane]) {
        const int column = store.offset % k_row_bytes;
        const int row = store.offset / k_row_bytes;
        if (row >= k_glyph_max_rows || column >= glyph.advance) {
          return glyph_name(glyph_) + ": plane " + std::to_string(plane) + " store at displacement " +
                 std::to_string(store.offset) + " (row " + std::to_string(row) + ", byte column " +
                 std::to_string(column) + ") lies outside the glyph's cell of " +
                 std::to_string(glyph.advance) + " columns by " + std::to_string(k_glyph_max_rows) + " rows";
        }
      }
    }
    return {};
  }

 private:
  // The subtraction is unsigned, so pos_ must never pass the blob's end. It holds because pos_
  // moves only over bytes that has() has already confirmed.
  bool has(std::size_t n) const { return blob_.size() - pos_ >= n; }

  // Stops at the blob's end, so an error message may ask for more bytes than remain.
  std::string bytes_at(std::size_t at, std::size_t n) const {
    std::string text;
    for (std::size_t i = at; i < at + n && i < blob_.size(); ++i) {
      if (!text.empty()) text += ' ';
      text += hex(blob_[i], 2);
    }
    return text;
  }

  std::string fault(std::size_t at, const std::string& what) const {
    return glyph_name(glyph_) + " at blob offset " + std::to_string(at) + ": " + what;
  }

  std::string cut_off(const std::string& what) const {
    return glyph_name(glyph_) + ": routine cut off at blob offset " + std::to_string(blob_.size()) +
           " before " + what + " ended";
  }

  // Matches mov dx, 3C4h / mov ax, m02h / out dx, ax, which writes mask m to sequencer register 2,
  // the map mask.
  std::string read_plane_select(std::size_t plane) {
    const std::size_t at = pos_;
    const std::string what = "the plane " + std::to_string(plane) + " select";
    if (!has(7)) return cut_off(what);
    constexpr std::array<uint8_t, 5> k_head{0xBA, 0xC4, 0x03, 0xB8, 0x02};
    for (std::size_t i = 0; i < k_head.size(); ++i) {
      if (blob_[at + i] != k_head[i]) {
        return fault(at, "expected " + what + " BA C4 03 B8 02 m EF, found " + bytes_at(at, 7));
      }
    }
    if (blob_[at + 6] != 0xEF)
      return fault(at, "expected " + what + " BA C4 03 B8 02 m EF, found " + bytes_at(at, 7));
    const uint8_t mask = blob_[at + 5];
    if (mask != 1 && mask != 2 && mask != 4 && mask != 8) {
      return fault(at, "plane mask " + hex(mask, 2) + " selects no single plane");
    }
    // Requiring the expected plane, not just a single one, is what lets read() file the stores by
    // loop index.
    if (mask != (1u << plane)) {
      return fault(at, "plane mask " + hex(mask, 2) + " where plane " + std::to_string(plane) + " (mask " +
                           hex(1u << plane, 2) + ") comes next: the planes go 0, 1, 2, 3");
    }
    pos_ += 7;
    return {};
  }

  // A section is any number of colour groups, each B0 c followed by one or more stores, and then
  // the close. A section with only the close is valid and leaves the list empty.
  std::string read_runs(std::size_t plane, std::vector<GlyphStore>& stores) {
    const std::string section = "plane " + std::to_string(plane) + "'s section";
    while (true) {
      const std::size_t at = pos_;
      if (!has(2)) return cut_off(section);
      if (blob_[at] != k_mov_al) {
        return fault(
            at, "expected a colour B0 c or the close B0 FF in " + section + ", found " + bytes_at(at, 4));
      }
      const uint8_t colour = blob_[at + 1];
      pos_ += 2;
      if (colour == k_section_close) return {};
      std::size_t count = 0;
      // A store is 88 85 lo hi, mov [di + disp16], al. Any other first byte ends the group and is
      // judged by the outer loop as a colour or close.
      while (has(1) && blob_[pos_] == 0x88) {
        if (!has(4)) return cut_off(section);
        if (blob_[pos_ + 1] != 0x85) {
          return fault(pos_, "expected a store 88 85 lo hi in " + section + ", found " + bytes_at(pos_, 4));
        }
        // The displacement is little-endian: A5 00 gives 0x00A5, or 165.
        stores.push_back({uint16_t(blob_[pos_ + 2] | blob_[pos_ + 3] << 8), colour});
        pos_ += 4;
        ++count;
      }
      if (count == 0) {
        if (!has(1)) return cut_off(section);
        return fault(at, "colour " + hex(colour, 2) + " in " + section + " is followed by no store");
      }
    }
  }

  std::span<const uint8_t> blob_;
  std::size_t glyph_;
  std::size_t pos_;
};

}  // namespace

GlyphFontResult parse_glyph_code(std::span<const uint8_t> blob) {
  auto reject = [](std::string what) {
    return GlyphFontResult{std::nullopt, "glyph blob: " + std::move(what)};
  };
  // This check comes first so that the fixed offsets of the dispatcher, table and gap below can be
  // read without further bounds checks.
  if (blob.size() < k_first_routine) {
    return reject(std::to_string(blob.size()) + " bytes, too short for the dispatcher and table (" +
                  std::to_string(k_first_routine) + ")");
  }
  for (std::size_t i = 0; i < k_dispatcher.size(); ++i) {
    if (blob[i] != k_dispatcher[i]) return reject("the dispatcher at offset 0 is not D1 E3 2E FF 67 06");
  }
  for (std::size_t i = k_zero_offset; i < k_first_routine; ++i) {
    if (blob[i] != 0)
      return reject("byte " + std::to_string(i) + " between the table and the routines is not zero");
  }
  GlyphFont font;
  std::size_t expected = k_first_routine;
  for (std::size_t g = 0; g < k_font_glyph_count; ++g) {
    const std::size_t entry = blob[k_table_offset + 2 * g] | std::size_t(blob[k_table_offset + 2 * g + 1])
                                                                 << 8;
    // Comparing with the end of the previous routine rules out gaps, overlaps and shared routines,
    // and keeps the reader's start within the blob.
    if (entry != expected) {
      return reject("dispatch entry of " + glyph_name(g) + " is " + std::to_string(entry) +
                    ", but its routine " +
                    (entry >= blob.size()
                         ? "would lie outside the " + std::to_string(blob.size()) + "-byte blob"
                         : "must start at " + std::to_string(expected) + ", where the previous one ends"));
    }
    RoutineReader reader(blob, g, entry);
    if (std::string error = reader.read(font.glyphs[g]); !error.empty()) return reject(std::move(error));
    expected = reader.position();
  }
  // Bytes left over after the last routine are rejected too.
  if (expected != blob.size()) {
    return reject("the last routine ends at " + std::to_string(expected) + ", not at the blob's end " +
                  std::to_string(blob.size()));
  }
  return {std::move(font), {}};
}

GlyphFontResult parse_glyph_blob(std::span<const uint8_t> blob) {
  if (blob.size() != k_glyph_blob_bytes) {
    return {std::nullopt, "glyph blob: " + std::to_string(blob.size()) + " bytes, not " +
                              std::to_string(k_glyph_blob_bytes)};
  }
  return parse_glyph_code(blob);
}

}  // namespace zorvante
