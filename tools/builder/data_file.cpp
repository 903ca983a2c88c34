#include "tools/builder/data_file.h"

#include <cassert>
#include <stdexcept>

#include "tools/builder/content.h"
#include "tools/builder/layout.h"
#include "tools/builder/mz_stub.h"
#include "tools/builder/tga.h"
#include "tools/font/glyph_blob.h"
#include "tools/songs/songs.h"

namespace zorvante::data {

std::vector<uint8_t> build_data_file() {
  std::vector<uint8_t> file = build_mz_stub();
  file.reserve(k_file_size);
  int next = 1;
  const auto append = [&](const std::vector<uint8_t>& bytes) {
    const Resource& r = resource(next);
    if (file.size() != r.offset || bytes.size() != r.size) {
      throw std::runtime_error("resource " + std::to_string(r.number) + " (" + std::string(r.name) + "): built " +
                               std::to_string(bytes.size()) + " bytes at " + std::to_string(file.size()) +
                               ", the layout wants " + std::to_string(r.size) + " at " + std::to_string(r.offset));
    }
    file.insert(file.end(), bytes.begin(), bytes.end());
    ++next;
  };
  append(build_song_one());
  append(build_glyph_blob());
  append(encode_tga(art::make_sweep_picture()));
  for (const art::Picture& frame : art::make_planet_frames()) append(encode_tga(frame));
  append(encode_tga(art::make_worm_emblem()));
  append(encode_tga(art::make_captioned_picture(0)));
  append(encode_tga(art::make_captioned_picture(1)));
  for (const art::Picture& frame : art::make_moon_phases()) append(art::pack_nibbles(frame));
  append(encode_tga(art::make_logo_backdrop()));
  append(art::make_sky_block());
  append(encode_tga(art::make_sky_texture()));
  append(build_song_two());
  append(encode_tga(art::make_tunnel_texture()));
  append(art::make_ring_points());
  append(encode_tga(art::make_lettering_texture()));
  assert(next == 29 && file.size() == k_file_size);
  return file;
}

}  // namespace zorvante::data
