/*
 * Builds the data file in memory: jobs make blocks of bytes in parallel, and the final loop
 * appends them behind the DOS stub. The order in which jobs are queued is the file order, so it
 * has to match the numbering in k_layout. Each block is compared with its table entry before it is
 * appended, and a mismatch throws.
 */
#include "tools/builder/data_file.h"

#include <cassert>
#include <future>
#include <stdexcept>

#include "tools/builder/content.h"
#include "tools/builder/layout.h"
#include "tools/builder/mz_stub.h"
#include "tools/builder/tga.h"
#include "tools/font/glyph_blob.h"
#include "tools/songs/songs.h"

namespace zorvante::data {

namespace {

using Bytes = std::vector<uint8_t>;
using Pieces = std::vector<Bytes>;

// Gives single blocks the same return type as the job that yields seven. Moving through push_back
// avoids the copy an initializer list would make.
Pieces one(Bytes bytes) {
  Pieces p;
  p.push_back(std::move(bytes));
  return p;
}

}  // namespace

std::vector<uint8_t> build_data_file() {
  // The generators share nothing, so they run side by side; the pieces are then laid out in file order,
  // which keeps the bytes independent of the scheduling.
  std::vector<std::future<Pieces>> jobs;
  const auto job = [&](auto make) { jobs.push_back(std::async(std::launch::async, make)); };
  job([] { return one(build_song_one()); });
  job([] { return one(build_glyph_blob()); });
  job([] { return one(encode_tga(art::make_sweep_picture())); });
  // Resources 4 to 11; k is captured by value because the lambda may run after the loop has
  // changed it.
  for (int k = 0; k < 8; ++k) job([k] { return one(encode_tga(art::make_planet_frame(k))); });
  job([] { return one(encode_tga(art::make_worm_emblem())); });
  job([] { return one(encode_tga(art::make_captioned_picture(0))); });
  job([] { return one(encode_tga(art::make_captioned_picture(1))); });
  job([] {
    Pieces p;
    for (const art::Picture& frame : art::make_moon_phases()) p.push_back(art::pack_nibbles(frame));
    return p;
  });
  job([] { return one(encode_tga(art::make_logo_backdrop())); });
  job([] { return one(art::make_sky_block()); });
  job([] { return one(encode_tga(art::make_sky_texture())); });
  job([] { return one(build_song_two()); });
  job([] { return one(encode_tga(art::make_tunnel_texture())); });
  job([] { return one(art::make_ring_points()); });
  job([] { return one(encode_tga(art::make_lettering_texture())); });

  std::vector<uint8_t> file = build_mz_stub();
  file.reserve(k_file_size);
  int next = 1;
  // get() waits for its job and rethrows what the generator threw, so failures surface in file
  // order.
  for (auto& j : jobs) {
    for (const Bytes& bytes : j.get()) {
      const Resource& r = resource(next);
      // On the first block this also tests the stub, whose length must equal k_program_size.
      if (file.size() != r.offset || bytes.size() != r.size) {
        throw std::runtime_error("resource " + std::to_string(r.number) + " (" + std::string(r.name) +
                                 "): built " + std::to_string(bytes.size()) + " bytes at " +
                                 std::to_string(file.size()) + ", the layout wants " +
                                 std::to_string(r.size) + " at " + std::to_string(r.offset));
      }
      file.insert(file.end(), bytes.begin(), bytes.end());
      ++next;
    }
  }
  // The loop tests only blocks that arrive; the count also covers missing ones, since 28 blocks
  // leave next at 29.
  assert(next == 29 && file.size() == k_file_size);
  return file;
}

}  // namespace zorvante::data
