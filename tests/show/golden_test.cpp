// Golden hashes of whole runs of the show on the real data file: every frame (pixels and DAC) and every
// sample the sound chip put out. Any change to what the show draws or plays changes them. After a deliberate
// change, regenerate tests/show/golden_hashes.txt with
//   ZORVANTE_UPDATE_GOLDEN=1 ./build-test/tests/show/golden_test
// and say in the commit why the picture or the sound changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include "show/show_sequence.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

// FNV-1a over 64-bit words: quick enough for 7,500 frames of 128 KB, and any changed byte changes it.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(uint64_t word) { h = (h ^ word) * 1099511628211ull; }
  void add_bytes(std::span<const uint8_t> bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      add(word);
    }
    for (; i < bytes.size(); ++i) add(bytes[i]);
  }
};

struct RunHashes {
  uint64_t frames = 0;
  uint64_t frame_count = 0;
  uint64_t sound = 0;
  uint64_t sample_count = 0;
  int status = -1;
};

RunHashes run_whole_show(uint16_t key) {
  testing::TestRun run(MachineConfig{.gus_base = 0x220}, testing::real_data_file());
  run.type({key});
  Fnv frames, sound;
  RunHashes out;
  run.machine->set_on_frame([&](const VgaFrame& f) {
    if (!f.graphics) return;
    frames.add_bytes(f.pixels);
    frames.add_bytes(f.dac);
    ++out.frame_count;
  });
  run.machine->gf1()->set_sink([&](std::span<const int16_t> stereo, int) {
    for (const int16_t s : stereo) sound.add(uint16_t(s));
    out.sample_count += stereo.size() / 2;
  });
  out.status = run_show(*run.program);
  run.machine->flush();
  out.frames = frames.h;
  out.sound = sound.h;
  return out;
}

std::string describe(const RunHashes& r) {
  std::ostringstream s;
  s << std::hex << r.frames << ' ' << std::dec << r.frame_count << ' ' << std::hex << r.sound << ' '
    << std::dec << r.sample_count;
  return s.str();
}

const char* k_golden_file = ZORVANTE_GOLDEN_FILE;

std::map<std::string, std::string> read_golden() {
  std::map<std::string, std::string> golden;
  std::ifstream in(k_golden_file);
  std::string name, rest;
  while (in >> name && std::getline(in >> std::ws, rest))
    if (name[0] != '#') golden[name] = rest;
  return golden;
}

TEST(Golden, WholeRunsDrawAndPlayWhatTheyDidBefore) {
  const std::map<std::string, std::string> runs = {
      {"silent", describe(run_whole_show(testing::k_key_return))},
      {"sound", describe(run_whole_show(testing::k_key_space))},
  };
  if (std::getenv("ZORVANTE_UPDATE_GOLDEN")) {
    std::ofstream out(k_golden_file);
    out << "# run  frame-hash frames  sound-hash stereo-samples (tests/show/golden_test.cpp says how to "
           "renew)\n";
    for (const auto& [name, hashes] : runs) out << name << ' ' << hashes << '\n';
    GTEST_SKIP() << "golden hashes written to " << k_golden_file;
  }
  const std::map<std::string, std::string> golden = read_golden();
  for (const auto& [name, hashes] : runs) {
    ASSERT_TRUE(golden.count(name)) << "no golden hashes for the " << name << " run in " << k_golden_file;
    EXPECT_EQ(hashes, golden.at(name)) << "the " << name << " run";
  }
}

}  // namespace
}  // namespace zorvante
