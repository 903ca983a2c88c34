// The builder's check of a data file before it is written. Every test here states a property the show
// relies on, so a generator change that breaks one fails the build with the resource's name.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "tools/builder/data_file.h"
#include "tools/builder/layout.h"
#include "tools/builder/mz_stub.h"
#include "tools/builder/tga.h"

namespace zorvante::data {

namespace {

using art::Picture;
using Problems = std::vector<std::string>;

// Low byte first: 0x34, 0x12 reads as 0x1234. Nothing checks the range, so the caller must know
// that at + 1 lies inside the block.
uint16_t le16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// High byte first, as the song's sample lengths are stored: 0x01, 0x00 reads as 256. The caller
// keeps at + 1 in range.
uint16_t be16(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
// The weights add up to 256, so the shift by 8 gives a grey back its own value: white is 255 * 256
// >> 8 = 255.
int luma(art::Rgb c) {
  return (77 * c.r + 150 * c.g + 29 * c.b) >> 8;
}
bool is_grey(art::Rgb c) {
  return c.r == c.g && c.g == c.b;
}

// Glyph advances in pixels, A to Z, 0 to 9, space.
constexpr std::array<int, 37> k_glyph_advances{16, 16, 16, 16, 16, 12, 16, 16, 4,  12, 16, 12, 16,
                                               16, 16, 16, 16, 16, 16, 16, 16, 16, 20, 16, 16, 16,
                                               16, 8,  12, 16, 16, 16, 16, 16, 12, 16, 12};
// Pixels each glyph stores, each exactly once, in the same order.
constexpr std::array<int, 37> k_glyph_pixels{168, 215, 164, 192, 185, 141, 193, 163, 81,  113, 187, 100, 256,
                                             196, 185, 165, 210, 202, 182, 120, 174, 150, 271, 161, 126, 162,
                                             173, 93,  153, 166, 144, 167, 190, 118, 192, 190, 0};

// Seam of a tiling texture: the step across the wrap may be no rougher than the roughest step between two
// neighbouring columns (or rows) inside the tile.
std::string check_tiles(const Picture& p) {
  // Coordinates wrap at 256, so asking for column 256 gives column 0. The picture must be 256 by
  // 256. Comparing luma rather than indices measures the step that is seen, whatever the order of
  // the colour map.
  const auto l = [&](int x, int y) { return luma(p.colours[p.at(x & 255, y & 255)]); };
  int64_t roughest_x = 0, roughest_y = 0, seam_x = 0, seam_y = 0;
  for (int k = 0; k < 256; ++k) {
    int64_t sx = 0, sy = 0;
    for (int i = 0; i < 256; ++i) {
      sx += std::abs(l(k + 1, i) - l(k, i));
      sy += std::abs(l(i, k + 1) - l(i, k));
    }
    // Step 255 goes from the last column or row back to the first, so it is the seam. The other
    // 255 steps lie inside the tile and set the limit.
    if (k == 255) {
      seam_x = sx;
      seam_y = sy;
    } else {
      roughest_x = std::max(roughest_x, sx);
      roughest_y = std::max(roughest_y, sy);
    }
  }
  // These are sums over 256 pixels, so the allowance of 64 is an average of a quarter of a luma
  // level per pixel.
  if (seam_x > roughest_x + 64 || seam_y > roughest_y + 64) return "does not tile: the wrap shows a seam";
  return {};
}

// Checks the colour map's two light bands first, then how the pixels use it. Problems are
// collected rather than stopping at the first, so one bad map may give several messages.
void check_sweep(const Picture& p, Problems& out) {
  // Red stands for the brightness, which is meaningful because the loop below reports entries
  // whose three channels differ.
  const auto v = [&](int k) { return int{p.colours[static_cast<std::size_t>(k)].r}; };
  for (int k = 0; k < 256; ++k)
    if (!is_grey(p.colours[static_cast<std::size_t>(k)]))
      out.push_back("colour map entry " + std::to_string(k) + " is not grey");
  // Tests neighbouring entries from a to b, both included. A dir of 1 asks for a rise and -1 for a
  // fall; equal neighbours pass either way, so a ramp may have flat steps. The end values are
  // tested separately, since a constant run would pass here.
  const auto monotone = [&](int a, int b, int dir) {
    for (int k = a; k < b; ++k)
      if ((v(k + 1) - v(k)) * dir < 0) return false;
    return true;
  };
  if (!monotone(48, 80, 1) || v(48) > 8 || v(80) < 240)
    out.push_back("entries 48..80 do not rise from black to white");
  if (!monotone(80, 127, -1) || v(127) > 8) out.push_back("entries 80..127 do not fall back to black");
  if (!monotone(128, 176, 0) || v(128) > 96 || v(128) == 0)
    out.push_back("entries 128..176 are not one flat dark grey");
  if (!monotone(176, 208, 1) || v(208) < 160) out.push_back("entries 176..208 do not rise to a light grey");
  if (!monotone(208, 254, -1) || std::abs(v(254) - v(128)) > 8)
    out.push_back("entries 208..254 do not fall back to the dark grey");
  std::array<int, 256> used{};
  for (uint8_t i : p.pixels) ++used[i];
  const auto distinct = std::count_if(used.begin(), used.end(), [](int n) { return n > 0; });
  int lower = 0;
  // Counts the pixels using entries 0..127. Of 320 * 200 = 64000 pixels, between 10666 and 53333
  // must fall in this half, so that both halves of the map show in the picture.
  for (int k = 0; k < 128; ++k) lower += used[static_cast<std::size_t>(k)];
  if (distinct < 200)
    out.push_back("uses only " + std::to_string(distinct) + " indices, not the whole range");
  if (lower < 64000 / 6 || lower > 64000 * 5 / 6)
    out.push_back("one half of the colour map holds nearly all pixels");
  // Bands flow smoothly: neighbouring pixels differ by only a few index steps almost everywhere.
  int jumps = 0;
  // Stops one short of the right edge, so the end of a row is not compared with the start of the
  // next. Up to 3200 jumps, a twentieth of the pixels, are accepted.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x + 1 < 320; ++x)
      if (std::abs(p.at(x + 1, y) - p.at(x, y)) > 24) ++jumps;
  if (jumps > 64000 / 20) out.push_back("indices jump between neighbours too often for smooth bands");
}

// Compares each frame with the one before it, from the second on. The frames must come in resource
// order, beginning with resource 4, because the message numbers are worked out from the position:
// f = 1 is resource 5, frame 2.
void check_animation(const std::vector<Picture>& frames, Problems& out) {
  for (std::size_t f = 1; f < frames.size(); ++f) {
    const Picture &a = frames[f - 1], &b = frames[f];
    const std::string who =
        "resource " + std::to_string(4 + f) + " (animation frame " + std::to_string(f + 1) + "): ";
    if (a.colours == b.colours) out.push_back(who + "shares its colour map with the frame before");
    int changed = 0, far = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
      // Pixels are compared after the colour lookup: the frames must have different colour maps,
      // so equal indices need not mean equal colours.
      const int d = std::abs(luma(a.colours[a.pixels[i]]) - luma(b.colours[b.pixels[i]]));
      if (d > 6) ++changed;
      if (d > 64) ++far;
    }
    // The two limits bracket the motion: at least 1280 pixels must change by more than 6 levels,
    // and at most 16000 may change by more than 64, which would look like a cut.
    if (changed < 64000 / 50) out.push_back(who + "hardly moves");
    if (far > 64000 / 4) out.push_back(who + "is not a step of the same scene");
  }
}

void check_emblem(const Picture& p, Problems& out) {
  for (int i = 0; i < 256; ++i) {
    const art::Rgb c = p.colours[static_cast<std::size_t>(i)];
    // Blue equals the index, and red and green are half of it rounded down: entry 201 is (100,
    // 100, 201). One message is enough, since a wrong ramp is usually wrong in many entries.
    if (c.r != i / 2 || c.g != i / 2 || c.b != i) {
      out.push_back("colour map is not the blue brightness ramp at entry " + std::to_string(i));
      break;
    }
  }
  const int peak = *std::max_element(p.pixels.begin(), p.pixels.end());
  if (peak < 200) out.push_back("brightest index is " + std::to_string(peak) + ": too dim at half value");
  if (p.at(0, 0) != 0 || p.at(43, 39) != 0) out.push_back("corners are not black");
}

void check_captioned(const Picture& p, Problems& out) {
  for (int k = 0; k < 16; ++k)
    if (p.colours[static_cast<std::size_t>(240 + k)] != art::grey(16 * k))
      out.push_back("entry " + std::to_string(240 + k) + " is not the caption grey " +
                    std::to_string(16 * k));
  // The caption sits at rows 160..189 from pixel column 8; its greys need a dark ground there.
  int64_t sum = 0;
  // The area is 30 rows of 208 pixels, and the sum is divided by that count to give the mean luma.
  // Changing the bounds means changing the divisor too.
  for (int y = 160; y < 190; ++y)
    for (int x = 8; x < 216; ++x) sum += luma(p.colours[p.at(x, y)]);
  if (sum / (30 * 208) > 100) out.push_back("the caption's corner is too light for the grey caption to read");
  // The zoom ends on the top-right quarter: it must carry detail.
  int64_t s = 0, s2 = 0;
  // Gathers the sum and the sum of squares over 100 rows of 160 pixels, the 16000 used as n below.
  for (int y = 0; y < 100; ++y)
    for (int x = 160; x < 320; ++x) {
      const int l = luma(p.colours[p.at(x, y)]);
      s += l;
      s2 += l * l;
    }
  // Variance from the two sums in one pass. s * s can reach (16000 * 255) squared, about 1.7e13,
  // hence the 64-bit sums. The limit of 400 is a standard deviation of 20 luma levels.
  const int64_t n = 16000, var = (s2 - s * s / n) / n;
  if (var < 400) out.push_back("the top-right quarter is nearly flat");
}

// Works on the raw file rather than decoded pictures, for the seven frames in resources 15 to 21.
// It adds the resource's name to its own messages, so the caller passes its main list.
void check_grey_frames(std::span<const uint8_t> file, Problems& out) {
  std::vector<std::array<int, 16>> levels;
  for (int f = 0; f < 7; ++f) {
    const Resource& r = resource(15 + f);
    std::array<int, 16> used{};
    for (std::size_t i = 0; i < r.size; ++i) {
      // A byte holds two pixels of four bits. Which comes first does not matter, as only the
      // number of different greys is counted.
      ++used[file[r.offset + i] & 15];
      ++used[file[r.offset + i] >> 4];
    }
    if (std::count_if(used.begin(), used.end(), [](int c) { return c > 0; }) < 12)
      out.push_back("resource " + std::to_string(r.number) + " (" + std::string(r.name) +
                    "): uses fewer than 12 greys");
    // Finds the previous frame by stepping back r.size bytes, which relies on the frames being
    // equal in size and stored back to back. The first frame has no predecessor and is skipped.
    if (f > 0 && std::equal(file.begin() + static_cast<std::ptrdiff_t>(r.offset),
                            file.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size),
                            file.begin() + static_cast<std::ptrdiff_t>(r.offset - r.size)))
      out.push_back("resource " + std::to_string(r.number) + " (" + std::string(r.name) +
                    "): repeats the frame before it");
  }
}

// Checks three tables in one block: a map of 90 rows of 160 words from byte 322, 320 ridge rows of
// a byte each from 32001, and 271 bolt words from 32321. The map ends at 322 + 90 * 320 = 29122,
// where the second unused range starts.
void check_sky_block(std::span<const uint8_t> b, Problems& out) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    const bool unused = i < 322 || (i >= 29122 && i < 32001);
    if (unused && b[i] != 0) {
      out.push_back("unused byte " + std::to_string(i) + " is not zero");
      break;
    }
  }
  std::array<int, 320> ridge{};
  for (int x = 0; x < 320; ++x) ridge[static_cast<std::size_t>(x)] = b[32001 + static_cast<std::size_t>(x)];
  const auto [lo, hi] = std::minmax_element(ridge.begin(), ridge.end());
  if (*lo < 106 || *hi > 170) out.push_back("ridge rows leave 106..170");
  // A map cell is one word, with the texel column in the low byte and the texel row in the high
  // byte. Zero marks an empty cell.
  const auto cell = [&](int r, int c) { return le16(b, 322 + static_cast<std::size_t>(320 * r + 2 * c)); };
  int deepest = 0;
  for (int c = 0; c < 160; ++c) {
    // Runs down the filled cells to the first empty one, then down the empty ones. Unless that
    // reaches row 90, a filled cell lies below a gap and the column has no single lower edge.
    int r = 0;
    while (r < 90 && cell(r, c) != 0) ++r;
    const int edge = r;
    while (r < 90 && cell(r, c) == 0) ++r;
    if (r != 90) {
      out.push_back("sky map column " + std::to_string(c) + " has cells below its lower edge");
      break;
    }
    // A cell is two pixels wide and two tall, so the higher ridge of its two pixel columns counts.
    // With ridge rows 120 and 122 the target is 115, and 2 * edge may run from 103 to 116: edges
    // 52 to 58 pass.
    const int ridge_top =
        std::min(ridge[static_cast<std::size_t>(2 * c)], ridge[static_cast<std::size_t>(2 * c + 1)]) - 5;
    // The test for an empty column must come before the reads below, which use row edge - 1.
    if (edge == 0 || 2 * edge > ridge_top + 1 || 2 * edge < ridge_top - 12) {
      out.push_back("sky map column " + std::to_string(c) + " does not end at the ridge");
      break;
    }
    const int top_column = cell(0, c) & 0xFF, low_column = cell(edge - 1, c) & 0xFF;
    if (top_column < 3 || top_column > 8) {
      out.push_back("sky map top row does not start near texel column 5");
      break;
    }
    deepest = std::max(deepest, low_column);
    // Compares the high bytes of the top row. Equal neighbours pass; a step down, including a wrap
    // past 255, does not.
    if (c > 0 && (cell(0, c) >> 8) < (cell(0, c - 1) >> 8)) {
      out.push_back("sky map texel row does not grow left to right");
      break;
    }
  }
  // If the scan above broke off, this covers just the columns seen before that, so its message can
  // follow from the earlier one.
  if (deepest < 50 || deepest > 64)
    out.push_back("sky map does not reach about texel column 60 near the ridge");
  int px = -1, py = -1;
  for (int i = 0; i < 271; ++i) {
    // A bolt word is a screen offset, 320 * y + x: 541 is column 221 of row 1.
    const int v = le16(b, 32321 + 2 * static_cast<std::size_t>(i));
    const int x = v % 320, y = v / 320;
    if (i == 0 && y != 0) out.push_back("bolt does not start on row 0");
    if (i == 270 && y != 145) out.push_back("bolt does not end on row 145");
    if (std::abs(x - 221) > 30) {
      out.push_back("bolt strays from column 221");
      break;
    }
    // A step may go one pixel sideways, down or diagonally, but not up and not nowhere. The 270
    // steps cover 145 rows, so at least 125 of them must stay on their row.
    if (i > 0 && (y < py || y - py > 1 || std::abs(x - px) > 1 || (x == px && y == py))) {
      out.push_back("bolt is not a connected line");
      break;
    }
    px = x;
    py = y;
  }
}

void check_sky_texture(const Picture& p, Problems& out) {
  for (int k = 242; k <= 254; ++k) {
    const art::Rgb c = p.colours[static_cast<std::size_t>(k)];
    // The darkest channel decides, so the colour is light in all three; blue at least equal to red
    // keeps it from turning warm.
    if (std::min({c.r, c.g, c.b}) < 160 || c.b < c.r)
      out.push_back("entry " + std::to_string(k) + " is not a light blue-grey");
  }
  for (int k = 48; k <= 53; ++k)
    if (std::max({p.colours[static_cast<std::size_t>(k)].r, p.colours[static_cast<std::size_t>(k)].g,
                  p.colours[static_cast<std::size_t>(k)].b}) > 80)
      out.push_back("entry " + std::to_string(k) + " is not dark");
  if (auto s = check_tiles(p); !s.empty()) out.push_back(s);
}

void check_tunnel_texture(const Picture& p, Problems& out) {
  const auto [lo, hi] = std::minmax_element(p.pixels.begin(), p.pixels.end());
  // Tests indices, not colours: the limits hold whatever the colour map contains.
  if (*lo < 95 || *hi > 175) out.push_back("texels leave indices 95..175");
  if (p.colours[0] != art::Rgb{}) out.push_back("entry 0 is not black");
  for (int k = 1; k < 256; ++k) {
    const art::Rgb a = p.colours[static_cast<std::size_t>(k - 1)], c = p.colours[static_cast<std::size_t>(k)];
    // No channel may fall from one entry to the next, though it may stay level. With the test of
    // entry 255 below, this makes a higher index at least as light as a lower one.
    if (c.r < a.r || c.g < a.g || c.b < a.b) {
      out.push_back("colour map is not a rising ramp at " + std::to_string(k));
      break;
    }
  }
  const art::Rgb top = p.colours[255];
  if (std::min({top.r, top.g, top.b}) < 180 || top.b < top.r)
    out.push_back("entry 255 is not a light blue-grey");
  if (auto s = check_tiles(p); !s.empty()) out.push_back(s);
}

// A ring is 256 points of two bytes, x then y, so ring k starts at byte 512 * k. Ring 0 must be
// the centre itself; rings 1 to 126 are judged by their bounding boxes, not point by point.
void check_rings(std::span<const uint8_t> b, Problems& out) {
  for (int j = 0; j < 256; ++j)
    if (b[2 * static_cast<std::size_t>(j)] != 100 || b[2 * static_cast<std::size_t>(j) + 1] != 70) {
      out.push_back("ring 0 is not the point (100, 70)");
      break;
    }
  // A buffer cell is two pixels wide and two rows tall, 10 by 12 units on the 4:3 screen: a ring that is
  // round there is five sixths as tall as it is wide, in cells.
  for (int k = 1; k < 127; ++k) {
    // Half the divisor is added to round to nearest. Ring 90 gives rx = 7245 / 90 = 80 and ry =
    // 36270 / 540 = 67, which are the spans 20..180 and 3..137 demanded exactly below.
    const int rx = (80 * k + 45) / 90, ry = (400 * k + 270) / 540;
    int x0 = 999, x1 = -999, y0 = 999, y1 = -999;
    for (int j = 0; j < 256; ++j) {
      int x = b[2 * static_cast<std::size_t>(256 * k + j)];
      int y = b[2 * static_cast<std::size_t>(256 * k + j) + 1];
      // A point left of or above the buffer is stored wrapped. Ring 126 has rx = 112, so its left
      // edge at -12 is stored as 244; that is beyond 100 + 112 + 1 = 213 and becomes -12 again.
      if (x > 100 + rx + 1) x -= 256;  // stored modulo 256
      if (y > 70 + ry + 1) y -= 256;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
    // One cell of slack on each side allows for rounding in the stored points.
    if (std::abs(x0 - (100 - rx)) > 1 || std::abs(x1 - (100 + rx)) > 1 || std::abs(y0 - (70 - ry)) > 1 ||
        std::abs(y1 - (70 + ry)) > 1) {
      out.push_back("ring " + std::to_string(k) + " is not round on screen");
      break;
    }
    if (k == 90 && (x0 != 20 || x1 != 180 || y0 != 3 || y1 != 137))
      out.push_back("ring 90 does not span x 20..180, y 3..137");
  }
}

void check_lettering(const Picture& p, Problems& out) {
  // The start values are reversed, so a picture with no lettering leaves bottom - top at -257 and
  // is reported by the height test.
  int top = 256, bottom = -1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int v = p.at(x, y);
      if (v > 16) {
        out.push_back("uses index " + std::to_string(v) + " beyond the red ramp");
        // Returns at the first bad index, because the rows found so far would say nothing reliable
        // about the lettering.
        return;
      }
      if (v != 0) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  if (top < 50 || bottom > 200 || bottom - top < 100)
    out.push_back("lettering is not placed in rows 50 to 200");
  if (p.colours[0] != art::Rgb{}) out.push_back("entry 0 is not black");
  for (int k = 1; k <= 16; ++k) {
    const art::Rgb c = p.colours[static_cast<std::size_t>(k)];
    const art::Rgb a = p.colours[static_cast<std::size_t>(k - 1)];
    // Red must exceed green and green must be at least blue. Red and green may not fall from entry
    // to entry; for entry 1 there is no such comparison, as entry 0 is the black ground.
    if (c.r <= c.g || c.g < c.b || (k > 1 && (c.r < a.r || c.g < a.g))) {
      out.push_back("entries 1..16 are not a red-to-orange ramp");
      break;
    }
  }
}

}  // namespace

// Checks a four-channel module against the counts the caller expects. A song_length of 0 means
// that any length from 1 to 128 will do.
Problems check_song(std::span<const uint8_t> m, int patterns, int samples, std::size_t sample_bytes,
                    int song_length) {
  Problems out;
  // The header is 1084 bytes and a pattern 64 rows * 4 channels * 4 bytes = 1024. The song with 9
  // patterns and 266050 sample bytes must be 1084 + 9216 + 266050 = 276350 bytes. A wrong size
  // returns at once, as the fixed offsets below need the full header.
  const std::size_t size = 1084 + static_cast<std::size_t>(patterns) * 1024 + sample_bytes;
  if (m.size() != size) {
    out.push_back("is " + std::to_string(m.size()) + " bytes, not " + std::to_string(size));
    return out;
  }
  if (m[1080] != 'M' || m[1081] != '.' || m[1082] != 'K' || m[1083] != '.')
    out.push_back("signature is not \"M.K.\"");
  if (m[951] != 127) out.push_back("restart position is " + std::to_string(m[951]) + ", not 127");
  if (song_length > 0 && m[950] != song_length)
    out.push_back("song length is " + std::to_string(m[950]) + ", not " + std::to_string(song_length));
  if (m[950] == 0 || m[950] > 128) out.push_back("song length is outside 1..128");
  // Looks at the whole 128-byte order list, including entries past the song length. Patterns count
  // from 0, so 9 patterns need a highest entry of 8.
  const int highest = *std::max_element(m.begin() + 952, m.begin() + 1080);
  if (highest + 1 != patterns)
    out.push_back("order list names " + std::to_string(highest + 1) + " patterns, not " +
                  std::to_string(patterns));
  int non_empty = 0;
  std::size_t sum = 0;
  for (int s = 0; s < 31; ++s) {
    // The 31 sample headers of 30 bytes follow the 20-byte title. Lengths are in words, so a
    // sample adds twice its length to the byte total; lengths of 1 or 2 are reported and left out
    // of both totals.
    const std::size_t at = 20 + 30 * static_cast<std::size_t>(s);
    const int words = be16(m, at + 22);
    if (words == 1 || words == 2) out.push_back("sample " + std::to_string(s + 1) + " is 1 or 2 words long");
    if (words > 2) {
      ++non_empty;
      sum += 2 * static_cast<std::size_t>(words);
    }
    if (m[at + 24] > 15) out.push_back("sample " + std::to_string(s + 1) + " has a finetune above 15");
    if (m[at + 25] > 64) out.push_back("sample " + std::to_string(s + 1) + " has a volume above 64");
  }
  if (non_empty != samples)
    out.push_back(std::to_string(non_empty) + " non-empty samples, not " + std::to_string(samples));
  if (sum != sample_bytes)
    out.push_back("samples sum to " + std::to_string(sum) + " bytes, not " + std::to_string(sample_bytes));
  return out;
}

// Parses the blob as a strict grammar: a 6-byte dispatcher, 37 word offsets in bytes 6..79, zeros
// up to 134, then one routine per glyph. As glyph 0 must start at 134 and a routine must end where
// the next begins, the routines have to fill the rest without gaps.
Problems check_glyph_blob(std::span<const uint8_t> b) {
  Problems out;
  if (b.size() != k_glyph_blob_size) {
    out.push_back("is " + std::to_string(b.size()) + " bytes");
    return out;
  }
  constexpr std::array<uint8_t, 6> k_dispatcher{0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06};
  if (!std::equal(k_dispatcher.begin(), k_dispatcher.end(), b.begin()))
    out.push_back("dispatcher bytes are wrong");
  for (std::size_t i = 80; i < 134; ++i)
    if (b[i] != 0) {
      out.push_back("bytes 80..133 are not zero");
      break;
    }
  for (int g = 0; g < 37; ++g) {
    const std::string glyph = "glyph " + std::to_string(g) + ": ";
    std::size_t at = le16(b, 6 + 2 * static_cast<std::size_t>(g));
    // A routine ends at the next glyph's table entry; the last glyph has none and ends with the
    // blob.
    const std::size_t end = g == 36 ? b.size() : le16(b, 8 + 2 * static_cast<std::size_t>(g));
    if (g == 0 && at != 134) out.push_back(glyph + "does not start at 134");
    // Matches a run of bytes and moves past those that fit. On a mismatch it stays at the
    // offending byte, which is the offset the grammar message gives.
    const auto take = [&](std::initializer_list<int> bytes) {
      for (int v : bytes) {
        if (at >= end || (v >= 0 && b[at] != v)) return false;
        ++at;
      }
      return true;
    };
    bool ok = true;
    std::array<bool, 4 * 29 * 80> stored{};  // by plane and displacement
    int pixels = 0;
    bool repeated = false;
    for (int p = 0; p < 4 && ok; ++p) {
      // A routine has four sections in plane order, whose openings differ in one byte: 1, 2, 4,
      // then 8.
      ok = take({0xBA, 0xC4, 0x03, 0xB8, 0x02, 1 << p, 0xEF});
      while (ok) {
        if (!take({0xB0})) {
          ok = false;
          break;
        }
        if (at >= end) {
          ok = false;
          break;
        }
        const uint8_t colour = b[at++];
        // In the place of a colour, 0xFF closes the plane's section. A plane without pixels is
        // therefore just the opening and this end mark.
        if (colour == 0xFF) break;
        if (colour < 0xF2 || colour > 0xFE || colour == 0xF8) {
          out.push_back(glyph + "ink colour outside 0xF2..0xFE");
          ok = false;
          break;
        }
        int stores = 0;
        while (at + 4 <= end && b[at] == 0x88 && b[at + 1] == 0x85) {
          const int d = le16(b, at + 2);
          at += 4;
          ++stores;
          // A displacement counts 80 to a row, four pixels apart within a plane: 163 in plane 2 is
          // x = 4 * 3 + 2 = 14, y = 2. The cell test has to come before stored is indexed, as it
          // keeps d below 29 * 80.
          const int x = 4 * (d % 80) + p, y = d / 80;
          if (y > 28 || x >= 20) {
            out.push_back(glyph + "store outside the 20 x 29 cell");
            ok = false;
            break;
          }
          bool& seen = stored[static_cast<std::size_t>(p * 29 * 80 + d)];
          // A double store is reported once per glyph, and parsing goes on, so the pixel count
          // still includes the repeats.
          if (seen && !repeated) {
            out.push_back(glyph + "stores pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") twice");
            repeated = true;
          }
          seen = true;
          ++pixels;
        }
        // A colour that no store follows breaks the grammar.
        if (ok && stores == 0) ok = false;
      }
    }
    if (ok && at + 4 <= end && b[at] == 0xB8 && b[at + 2] == 0x00 && b[at + 3] == 0xCB) {
      // The routine's closing bytes hold the advance in units of four pixels: 4 stands for the 16
      // pixels of an A.
      if (b[at + 1] * 4 != k_glyph_advances[static_cast<std::size_t>(g)])
        out.push_back(glyph + "advances " + std::to_string(b[at + 1] * 4) + " pixels, not " +
                      std::to_string(k_glyph_advances[static_cast<std::size_t>(g)]));
      at += 4;
      if (at != end) out.push_back(glyph + "routine does not end where the next begins");
      if (pixels != k_glyph_pixels[static_cast<std::size_t>(g)])
        out.push_back(glyph + "stores " + std::to_string(pixels) + " pixels, not " +
                      std::to_string(k_glyph_pixels[static_cast<std::size_t>(g)]));
    } else if (ok) {
      ok = false;
    }
    if (!ok) out.push_back(glyph + "routine breaks the grammar near blob offset " + std::to_string(at));
  }
  return out;
}

// Walks the layout in file order and sends each resource to the check for its kind. An empty
// result means the file may be written. Checks append bare messages to a local list, which gets
// the resource's number and name in front afterwards.
Problems check_data_file(std::span<const uint8_t> file) {
  Problems out;
  if (file.size() != k_file_size) {
    out.push_back("data file is " + std::to_string(file.size()) + " bytes, not " +
                  std::to_string(k_file_size));
    // The layout's offsets hold for a file of exactly this size, so nothing else is looked at when
    // it differs.
    return out;
  }
  if (auto s = check_mz_stub(file.first(k_program_size)); !s.empty()) out.push_back("DOS program: " + s);
  std::size_t at = k_program_size;
  std::vector<Picture> animation;
  for (const Resource& r : k_layout) {
    const std::string who = "resource " + std::to_string(r.number) + " (" + std::string(r.name) + "): ";
    if (r.offset != at)
      out.push_back(who + "starts at " + std::to_string(r.offset) + ", not " + std::to_string(at));
    // Continues from the resource's own offset rather than adding sizes up, so one misplaced
    // resource is not reported again for those after it.
    at = r.offset + r.size;
    const auto bytes = file.subspan(r.offset, r.size);
    Problems local;
    switch (r.kind) {
      case Kind::song:
        local = r.number == 1 ? check_song(bytes, 9, 8, 266'050, 8) : check_song(bytes, 5, 7, 7'722, 0);
        break;
      case Kind::glyph_blob:
        local = check_glyph_blob(bytes);
        break;
      case Kind::nibble_frame:
        break;  // checked as a sequence below
      case Kind::sky_block:
        check_sky_block(bytes, local);
        break;
      case Kind::ring_points:
        check_rings(bytes, local);
        break;
      case Kind::tga: {
        // Decoding waits until the header has passed. On a bad header the break leaves the switch,
        // and the message still goes out below.
        if (auto s = check_tga_header(bytes, r.width, r.height); !s.empty()) {
          local.push_back(s);
          break;
        }
        const Picture p = decode_tga(bytes, r.width, r.height);
        if (r.number == 3) check_sweep(p, local);
        if (r.number >= 4 && r.number <= 11) animation.push_back(p);
        if (r.number == 12) check_emblem(p, local);
        if (r.number == 13 || r.number == 14) check_captioned(p, local);
        if (r.number == 22 && std::find(p.pixels.begin(), p.pixels.end(), 255) != p.pixels.end())
          local.push_back("uses index 255, the logo's colour");
        if (r.number == 24) check_sky_texture(p, local);
        if (r.number == 26) check_tunnel_texture(p, local);
        if (r.number == 28) check_lettering(p, local);
        break;
      }
    }
    for (const auto& s : local) out.push_back(who + s);
  }
  if (at != k_file_size) out.push_back("resources end at " + std::to_string(at));
  // Frames with a bad header were not collected, and a gap would pair the wrong frames and
  // misnumber them, so the sequence is compared when it has its eight frames.
  if (animation.size() == 8) check_animation(animation, out);
  check_grey_frames(file, out);
  return out;
}

}  // namespace zorvante::data
