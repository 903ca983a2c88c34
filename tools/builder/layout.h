/*
 * Computes the position of each resource at compile time by adding up sizes from the end of the
 * DOS program. The table k_layout is filled in file order, and resource() looks entries up by
 * their number counted from 1. Static assertions then compare selected offsets and the total with
 * fixed values, so a changed size or order that moves one of them stops the build.
 */
#pragma once
// Where every resource of the data file lies. The program reads the file front to back with no
// directory, so these offsets and sizes are the whole contract between the builder and the show.
#include <array>
#include <cstdint>
#include <string_view>

namespace zorvante::data {

inline constexpr std::size_t k_file_size = 1'682'442;
inline constexpr std::size_t k_program_size = 62'951;  // the DOS executable in front of the resources

inline constexpr std::size_t k_tga_header_size = 18;
inline constexpr std::size_t k_colour_map_size = 768;
// One byte per pixel after the header and colour map: 18 + 768 + 64000 = 64786.
inline constexpr std::size_t k_tga_320x200_size = k_tga_header_size + k_colour_map_size + 320 * 200;
inline constexpr std::size_t k_tga_256x256_size = k_tga_header_size + k_colour_map_size + 256 * 256;
inline constexpr std::size_t k_tga_44x40_size = k_tga_header_size + k_colour_map_size + 44 * 40;
// Two pixels share a byte and there is no header or colour map, so 320 * 200 pixels take 32000
// bytes.
inline constexpr std::size_t k_nibble_frame_size = 32'000;
inline constexpr std::size_t k_sky_block_size = 32'863;
// 127 rings of 256 points at two bytes each.
inline constexpr std::size_t k_ring_points_size = 65'024;
inline constexpr std::size_t k_song_one_size = 276'350;
inline constexpr std::size_t k_song_two_size = 13'926;
inline constexpr std::size_t k_glyph_blob_size = 28'384;

enum class Kind { song, glyph_blob, tga, nibble_frame, sky_block, ring_points };

struct Resource {
  int number;  // 1 to 28, in file order
  std::string_view name;
  Kind kind;
  std::size_t offset;
  std::size_t size;
  // Left at 0 for kinds that have no picture dimensions.
  int width = 0;  // for pictures and textures
  int height = 0;
};

namespace detail {
// The order of the calls below is the file order, and it also sets the numbers that callers pass
// to resource(). Inserting or moving an entry renumbers and shifts those after it.
constexpr std::array<Resource, 28> make_layout() {
  std::array<Resource, 28> table{};
  std::size_t at = k_program_size;
  std::size_t n = 0;
  // Stores the current position before moving it on, so each resource starts where the previous
  // one ends. The first gets offset 62951 and the second 62951 + 276350 = 339301.
  auto put = [&](std::string_view name, Kind kind, std::size_t size, int w, int h) {
    table[n] = Resource{static_cast<int>(n + 1), name, kind, at, size, w, h};
    at += size;
    ++n;
  };
  // Derives the size from the dimensions, so the two cannot disagree: the 44 by 40 emblem takes
  // 786 + 1760 = 2546 bytes.
  const auto tga = [&](std::string_view name, int w, int h) {
    put(name, Kind::tga, k_tga_header_size + k_colour_map_size + static_cast<std::size_t>(w * h), w, h);
  };
  put("first song", Kind::song, k_song_one_size, 0, 0);
  put("glyph blob", Kind::glyph_blob, k_glyph_blob_size, 0, 0);
  tga("palette sweep picture", 320, 200);
  constexpr std::array<std::string_view, 8> k_frames{
      "animation frame 1", "animation frame 2", "animation frame 3", "animation frame 4",
      "animation frame 5", "animation frame 6", "animation frame 7", "animation frame 8"};
  for (auto name : k_frames) tga(name, 320, 200);
  tga("worm emblem", 44, 40);
  tga("first captioned picture", 320, 200);
  tga("second captioned picture", 320, 200);
  constexpr std::array<std::string_view, 7> k_greys{"grey frame 1", "grey frame 2", "grey frame 3",
                                                    "grey frame 4", "grey frame 5", "grey frame 6",
                                                    "grey frame 7"};
  // Width and height count pixels, although the stored size is only half their product.
  for (auto name : k_greys) put(name, Kind::nibble_frame, k_nibble_frame_size, 320, 200);
  tga("logo backdrop picture", 320, 200);
  put("sky block", Kind::sky_block, k_sky_block_size, 0, 0);
  tga("sky texture", 256, 256);
  put("second song", Kind::song, k_song_two_size, 0, 0);
  tga("tunnel texture", 256, 256);
  put("ring points", Kind::ring_points, k_ring_points_size, 0, 0);
  tga("lettering texture", 256, 256);
  return table;
}
}  // namespace detail

inline constexpr std::array<Resource, 28> k_layout = detail::make_layout();

// number must be 1 to 28. In a constant expression a number outside that range fails to compile,
// but at run time the array index is not guaranteed to be checked.
constexpr const Resource& resource(int number) {
  return k_layout[static_cast<std::size_t>(number - 1)];
}

// The offsets the show seeks to and reads from, fixed by the program's reads.
static_assert(resource(3).offset == 367'685);
static_assert(resource(4).offset == 432'471);
// Eight pictures of 64786 bytes lie between resources 4 and 12: 432471 + 518288 = 950759.
static_assert(resource(12).offset == 950'759);
static_assert(resource(13).offset == 953'305 && resource(14).offset == 1'018'091);
static_assert(resource(15).offset == 1'082'877);
// Covers the seven grey frames: 1082877 + 7 * 32000 = 1306877.
static_assert(resource(22).offset == 1'306'877);
static_assert(resource(23).offset == 1'371'663);
static_assert(resource(24).offset == 1'404'526);
static_assert(resource(25).offset == 1'470'848);
static_assert(resource(26).offset == 1'484'774);
static_assert(resource(27).offset == 1'551'096);
static_assert(resource(28).offset == 1'616'120);
// Ties the end of the last resource to the declared file size, so no bytes are left over: 1616120
// + 66322 = 1682442.
static_assert(resource(28).offset + resource(28).size == k_file_size);

}  // namespace zorvante::data
