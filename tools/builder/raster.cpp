/*
 * Does the colour arithmetic on 8-bit channels and turns a true-colour canvas into an indexed
 * picture. The reduction counts pixels in 15-bit bins, cuts the bins into boxes until the free
 * entries run out or nothing can be split, and gives each box's mean colour one entry. Pixels are
 * then dithered and matched to those means. The boxes are adjoining ranges of one shared bin
 * array, so a sort may only move bins inside its own box.
 */
#include "tools/builder/raster.h"

#include <algorithm>
#include <cassert>

#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

uint8_t clamp_byte(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One distinct 15-bit colour of the histogram with the sums of the full-precision pixels that fell in it.
struct Bin {
  uint32_t key = 0;
  int64_t count = 0;
  int64_t r = 0, g = 0, b = 0;
  // Axis 0 is red in bits 10 to 14, 1 is green, 2 is blue in bits 0 to 4.
  int component(int axis) const { return static_cast<int>((key >> (10 - 5 * axis)) & 31u); }
};

struct Box {
  std::size_t first = 0, last = 0;  // bins [first, last)
  int64_t count = 0;
  int axis = 0;
  int range = 0;
};

Box measure(std::vector<Bin>& bins, std::size_t first, std::size_t last) {
  Box box{first, last, 0, 0, 0};
  std::array<int, 3> lo{31, 31, 31}, hi{0, 0, 0};
  for (std::size_t i = first; i < last; ++i) {
    box.count += bins[i].count;
    for (int a = 0; a < 3; ++a) {
      lo[static_cast<std::size_t>(a)] = std::min(lo[static_cast<std::size_t>(a)], bins[i].component(a));
      hi[static_cast<std::size_t>(a)] = std::max(hi[static_cast<std::size_t>(a)], bins[i].component(a));
    }
  }
  // Green counts a little more than red, red more than blue, as the eye sees them.
  constexpr std::array<int, 3> k_weight{3, 4, 2};
  for (int a = 0; a < 3; ++a) {
    const int r = (hi[static_cast<std::size_t>(a)] - lo[static_cast<std::size_t>(a)]) *
                  k_weight[static_cast<std::size_t>(a)];
    // Strictly greater, so equal spreads go to the earlier axis, and a box of one colour keeps
    // range 0, which bars it from being split.
    if (r > box.range) {
      box.range = r;
      box.axis = a;
    }
  }
  return box;
}

}  // namespace

Rgb mix(Rgb a, Rgb b, int32_t t) {
  t = clamp(t, 0, k_one);
  return {clamp_byte(lerp(a.r, b.r, t)), clamp_byte(lerp(a.g, b.g, t)), clamp_byte(lerp(a.b, b.b, t))};
}

Rgb scale(Rgb c, int32_t factor) {
  return {clamp_byte((int64_t{c.r} * factor) >> 16), clamp_byte((int64_t{c.g} * factor) >> 16),
          clamp_byte((int64_t{c.b} * factor) >> 16)};
}

Rgb add(Rgb a, Rgb b) {
  return {clamp_byte(a.r + b.r), clamp_byte(a.g + b.g), clamp_byte(a.b + b.b)};
}

std::vector<uint8_t> entry_range(int first, int last) {
  std::vector<uint8_t> out;
  // The counter is an int because a uint8_t could never pass a last of 255.
  for (int i = first; i <= last; ++i) out.push_back(static_cast<uint8_t>(i));
  return out;
}

Picture quantise(const Canvas& canvas, std::span<const uint8_t> free_entries, const ColourMap& colours) {
  assert(!free_entries.empty());
  std::vector<Bin> bins(32768);
  for (uint32_t k = 0; k < 32768; ++k) bins[k].key = k;
  for (const Rgb& p : canvas.pixels) {
    Bin& bin = bins[(uint32_t{p.r} >> 3) << 10 | (uint32_t{p.g} >> 3) << 5 | (uint32_t{p.b} >> 3)];
    ++bin.count;
    bin.r += p.r;
    bin.g += p.g;
    bin.b += p.b;
  }
  std::erase_if(bins, [](const Bin& b) { return b.count == 0; });

  std::vector<Box> boxes{measure(bins, 0, bins.size())};
  while (boxes.size() < free_entries.size()) {
    // Split the box whose pixels are spread the most: count times spread, integer and totally ordered.
    std::size_t pick = boxes.size();
    int64_t best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const int64_t score = boxes[i].range > 0 ? boxes[i].count * boxes[i].range : 0;
      if (boxes[i].last - boxes[i].first > 1 && score > best) {
        best = score;
        pick = i;
      }
    }
    // Each box is down to one bin, so there are fewer distinct colours than free entries; the
    // entries left over keep the colours passed in.
    if (pick == boxes.size()) break;
    const Box box = boxes[pick];
    const int axis = box.axis;
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.first),
              bins.begin() + static_cast<std::ptrdiff_t>(box.last), [axis](const Bin& a, const Bin& b) {
                const int ca = a.component(axis), cb = b.component(axis);
                // Keys are unique, so ties on the axis still sort the same way on every run and
                // library.
                return ca != cb ? ca < cb : a.key < b.key;
              });
    int64_t running = 0;
    std::size_t cut = box.first + 1;
    // The cut goes after the bin that brings the running count to half, but leaves at least one
    // bin on the right. Counts 1, 1, 6 make 8: the sums 1 and 2 stay under half, so the last bin
    // ends up alone.
    for (std::size_t i = box.first; i + 1 < box.last; ++i) {
      running += bins[i].count;
      cut = i + 1;
      if (running * 2 >= box.count) break;
    }
    boxes[pick] = measure(bins, box.first, cut);
    boxes.push_back(measure(bins, cut, box.last));
  }

  Picture picture(canvas.width, canvas.height);
  picture.colours = colours;
  std::vector<Rgb> chosen;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    int64_t n = 0, r = 0, g = 0, b = 0;
    for (std::size_t k = boxes[i].first; k < boxes[i].last; ++k) {
      n += bins[k].count;
      r += bins[k].r;
      g += bins[k].g;
      b += bins[k].b;
    }
    // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives 4.
    const Rgb c{clamp_byte((r + n / 2) / n), clamp_byte((g + n / 2) / n), clamp_byte((b + n / 2) / n)};
    picture.colours[free_entries[i]] = c;
    chosen.push_back(c);
  }

  // Nearest chosen colour for each 6-bit-per-channel key, filled on demand.
  std::vector<int16_t> nearest(262144, -1);
  auto lookup = [&](int r, int g, int b) {
    const uint32_t key = static_cast<uint32_t>(r >> 2) << 12 | static_cast<uint32_t>(g >> 2) << 6 |
                         static_cast<uint32_t>(b >> 2);
    int16_t& slot = nearest[key];
    if (slot < 0) {
      // Distances are taken from the middle of the 4-wide cell, so the cached answer is the same
      // whichever pixel asks first. Values 252 to 255 all measure from 254.
      const int cr = (r & ~3) + 2, cg = (g & ~3) + 2, cb = (b & ~3) + 2;
      int64_t best = INT64_MAX;
      for (std::size_t i = 0; i < chosen.size(); ++i) {
        const int64_t dr = cr - chosen[i].r, dg = cg - chosen[i].g, db = cb - chosen[i].b;
        const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < best) {
          best = d;
          slot = static_cast<int16_t>(i);
        }
      }
    }
    return free_entries[static_cast<std::size_t>(slot)];
  };
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Rgb p = canvas.at(x, y);
      const int d = bayer4(x, y) / 2 - 4;  // -4 .. +3
      picture.at(x, y) = lookup(clamp_byte(p.r + d), clamp_byte(p.g + d), clamp_byte(p.b + d));
    }
  }
  return picture;
}

}  // namespace zorvante::art
