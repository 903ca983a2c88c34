// The module loader on modules built here: layouts, signatures, pattern counts, samples in DRAM, loops, the
// stream position after the module, and modules the formats allow but real songs never hold.
#include <gtest/gtest.h>

#include <random>

#include "player/module_loader.h"
#include "player/replay_engine.h"
#include "tests/player/module_builder.h"

namespace zorvante {
namespace {

using test::Cell;
using test::PlayerBench;
using test::TestModule;
using test::TestSample;

constexpr uint32_t k_prefix =
    1234;  // the module does not start the file: the loader must work from where it stands

uint32_t module_size(const TestModule& m) {
  return uint32_t(m.bytes().size());
}

uint8_t dram(PlayerBench& b, uint32_t address) {
  return b.machine.gf1()->dram(address);
}

struct SignatureCase {
  const char* signature;
  uint16_t channels, master_scale;
};
class Signatures : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Signatures, SetChannelsAndScaleAndReadTheWholeModule) {
  TestModule m;
  m.signature = GetParam().signature;
  m.channels = GetParam().channels;
  m.samples = {TestSample{.words = 8}};
  m.set(0, 5, m.channels - 1, Cell{1, 428, 0xC, 0x20});
  PlayerBench b;
  const LoadResult r = b.load(m, k_prefix);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.handle, b.handle);
  EXPECT_EQ(b.player.channel_count, GetParam().channels);
  EXPECT_EQ(b.player.master_scale, GetParam().master_scale);
  EXPECT_EQ(b.player.sample_layout_31, 1);
  EXPECT_EQ(b.player.load_error, 0);
  EXPECT_EQ(b.position(), k_prefix + module_size(m));
  EXPECT_EQ(b.player.pattern_memory_bytes, 256u * GetParam().channels);
  // The last channel's cell of row 5, where the file has it.
  const uint16_t at = uint16_t((5 * m.channels + m.channels - 1) * 4);
  EXPECT_EQ(b.machine.memory().read8(b.player.pattern_memory, at + 1), 428 & 0xFF);
  EXPECT_EQ(b.machine.memory().read8(b.player.pattern_memory, at + 3), 0x20);
}
INSTANTIATE_TEST_SUITE_P(Table, Signatures,
                         ::testing::Values(SignatureCase{"M.K.", 4, 64}, SignatureCase{"FLT4", 4, 64},
                                           SignatureCase{"6CHN", 6, 48}, SignatureCase{"8CHN", 8, 32},
                                           SignatureCase{"OCTA", 8, 32}));

TEST(Loader, WithoutASignatureRereadsA600ByteHeaderOf15Samples) {
  TestModule m;
  m.signature = "";
  m.song_length = 3;
  m.restart_position = 1;
  m.orders = {2, 0, 1};
  // 15-sample loops are in bytes: 6 and 10 stay 6 and 10.
  m.samples = {TestSample{.words = 20, .volume = 40, .loop_start = 6, .loop_length = 10}};
  m.samples.resize(15, TestSample{});
  m.samples[14] = TestSample{.words = 5, .volume = 33};
  m.set(2, 0, 0, Cell{1, 856, 0, 0});
  PlayerBench b;
  // What the 31-sample layout would take for a signature lies inside the pattern data.
  ASSERT_TRUE(b.load(m, k_prefix).ok);
  EXPECT_EQ(b.player.sample_layout_31, 0);
  EXPECT_EQ(b.player.channel_count, 4);
  EXPECT_EQ(b.player.master_scale, 64);
  EXPECT_EQ(b.player.song_length, 3);
  EXPECT_EQ(b.player.restart_position, 1);
  EXPECT_EQ(b.player.order_table[0], 2);
  EXPECT_EQ(b.player.order_table[2], 1);
  EXPECT_EQ(b.player.pattern_count, 3);
  EXPECT_EQ(b.player.samples[0].loop_start, 6);
  EXPECT_EQ(b.player.samples[0].loop_length, 10);
  EXPECT_EQ(b.player.samples[14].length, 10);
  EXPECT_EQ(b.player.samples[14].volume, 33);
  EXPECT_EQ(b.position(), k_prefix + module_size(m));
  EXPECT_EQ(b.position(), k_prefix + 600 + 3 * 1024 + 40 + 10);
  EXPECT_EQ(dram(b, 41), test::sample_byte(15, 0));  // sample 15 after sample 1 and its guard byte
}

// The tags of other kinds of module, which the loader would read as a 15-sample one: each is told by the
// channels it says; a tag the loader plays, and the first bytes of any sound 15-sample module's note at that
// place (sample 0..15, so a high nibble of 0), are none of them.
TEST(Loader, TellsTheTagsOfOtherKindsOfModule) {
  const auto tag = [](const char* text) {
    std::array<uint8_t, 4> b{};
    std::copy_n(text, 4, b.begin());
    return other_module_tag(b);
  };
  const std::pair<const char*, int> others[] = {
      {"1CHN", 1}, {"4CHN", 4}, {"9CHN", 9}, {"10CH", 10}, {"16CH", 16}, {"32CH", 32}, {"12CN", 12},
      {"TDZ2", 2}, {"FLT8", 8}, {"CD81", 8}, {"OKTA", 8},  {"M!K!", 4},  {"M&K!", 4}};
  for (const auto& [text, channels] : others) {
    ASSERT_TRUE(tag(text)) << text;
    EXPECT_EQ(tag(text)->channels, channels) << text;
  }
  for (const Signature& s : signature_table)
    EXPECT_FALSE(tag(std::string(s.text.begin(), s.text.end()).c_str()));
  for (const char* none : {"ABCD", "1CH ", "CHN4", "TDZ ", "FLT5", "xxCH"}) EXPECT_FALSE(tag(none)) << none;
  std::mt19937 random(21);
  for (int i = 0; i < 100'000; ++i) {
    std::array<uint8_t, 4> note{};
    for (uint8_t& b : note) b = uint8_t(random());
    note[0] &= 0x0F;  // a sample number below 16: its high bits are 0
    EXPECT_FALSE(other_module_tag(note));
  }
}

TEST(Loader, CountsPatternsOverTheWholeOrderList) {
  struct Case {
    std::vector<uint8_t> orders;
    uint8_t song_length;
    uint16_t patterns;
  };
  for (const Case& c : {Case{{0, 1, 0, 7}, 2, 8}, Case{{3}, 1, 4}, Case{{0, 0, 0}, 3, 1},
                        // Deliberate: counted without 8-bit wrap-around
                        Case{{0, 255}, 1, 256}}) {
    TestModule m;
    m.orders = c.orders;
    m.song_length = c.song_length;
    m.samples = {TestSample{.words = 4}};
    PlayerBench b;
    ASSERT_TRUE(b.load(m).ok) << c.patterns;
    EXPECT_EQ(b.player.pattern_count, c.patterns);
    EXPECT_EQ(b.player.pattern_memory_bytes, c.patterns * 1024u);
    EXPECT_EQ(b.position(), module_size(m));
  }
}

TEST(Loader, PacksSamplesInDramWithAGuardByteAndSkipsEmptyOnes) {
  TestModule m;
  m.samples = {TestSample{.words = 10, .volume = 64}, TestSample{.words = 0},
               TestSample{.words = 3, .volume = 12}};
  PlayerBench b;
  ASSERT_TRUE(b.load(m).ok);
  const auto& s = b.player.samples;
  EXPECT_EQ(s[0].dram_start, 0u);
  EXPECT_EQ(s[0].length, 20);
  EXPECT_EQ(s[1].length, 0);
  EXPECT_EQ(s[2].dram_start, 21u);  // 20 bytes and the guard byte; the empty sample takes none
  EXPECT_EQ(s[2].length, 6);
  EXPECT_EQ(s[2].volume, 12);
  for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(dram(b, k), test::sample_byte(1, k)) << k;
  EXPECT_EQ(dram(b, 20), test::sample_byte(1, 19));  // guard: the last byte once more
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(dram(b, 21 + k), test::sample_byte(3, k)) << k;
  EXPECT_EQ(dram(b, 27), test::sample_byte(3, 5));
  EXPECT_EQ(b.player.dram_next, 28u);
}

TEST(Loader, ShortSamplesAreConsumedSoLaterOnesStayAligned) {
  // Deliberate: the 2 or 4 bytes of one- and two-word samples are read and dropped.
  for (const uint16_t words : {uint16_t(1), uint16_t(2)}) {
    TestModule m;
    m.samples = {TestSample{.words = words}, TestSample{.words = 4}};
    PlayerBench b;
    ASSERT_TRUE(b.load(m).ok);
    EXPECT_EQ(b.player.samples[0].length, 0);
    EXPECT_EQ(b.player.samples[1].dram_start, 0u);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dram(b, k), test::sample_byte(2, k)) << words << " " << k;
    EXPECT_EQ(b.position(), module_size(m));
  }
}

TEST(Loader, LoopsAreInBytesAndCutAtTheSampleEnd) {
  struct Case {
    uint16_t words, loop_start, loop_length;  // as stored, in words
    uint16_t want_start, want_length;         // bytes
  };
  const std::vector<Case> cases{
      {100, 10, 20, 20, 40},     // doubled
      {50, 10, 100, 20, 80},     // runs past the end: cut to end exactly there
      {50, 0, 1, 0, 2},          // one word: stored as 2 bytes (the engine plays no loop)
      {50, 50, 10, 100, 0},      // starts at the end: nothing left
      {50, 60, 10, 0, 0},        // Deliberate: starts beyond the end: no loop
      {50, 40000, 40000, 0, 0},  // far beyond, in more than 16 bits of bytes
  };
  for (const Case& c : cases) {
    TestModule m;
    m.samples = {TestSample{.words = c.words, .loop_start = c.loop_start, .loop_length = c.loop_length}};
    PlayerBench b;
    ASSERT_TRUE(b.load(m).ok);
    EXPECT_EQ(b.player.samples[0].loop_start, c.want_start) << c.loop_start << "+" << c.loop_length;
    EXPECT_EQ(b.player.samples[0].loop_length, c.want_length) << c.loop_start << "+" << c.loop_length;
  }
}

TEST(Loader, OddHeaderValuesAreBroughtIntoRange) {
  TestModule m;
  m.song_length = 200;  // Deliberate: counts as 128
  m.samples = {TestSample{.words = 4, .finetune = 0x17}, TestSample{.words = 4, .finetune = 0xF8}};
  PlayerBench b;
  ASSERT_TRUE(b.load(m).ok);
  EXPECT_EQ(b.player.song_length, 128);
  EXPECT_EQ(b.player.samples[0].finetune, 7);  // Deliberate: the low 4 bits
  EXPECT_EQ(b.player.samples[1].finetune, 8);
}

TEST(Loader, ASampleOf32768WordsOrMoreIsCutToTheLargest16BitLength) {
  TestModule m;
  m.samples = {TestSample{.words = 40000}, TestSample{.words = 4}};
  PlayerBench b;
  ASSERT_TRUE(b.load(m).ok);
  EXPECT_EQ(b.player.samples[0].length, 0xFFFF);
  EXPECT_EQ(dram(b, 0xFFFE), test::sample_byte(1, 0xFFFE));
  EXPECT_EQ(dram(b, 0xFFFF), test::sample_byte(1, 0xFFFE));  // the guard byte
  EXPECT_EQ(b.player.samples[1].dram_start, 0x10000u);
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dram(b, 0x10000 + k), test::sample_byte(2, k)) << k;
  EXPECT_EQ(b.position(), module_size(m));
}

TEST(Loader, PatternDataOver64KbArrivesWhole) {
  TestModule m;
  m.orders = {64};  // 65 patterns: 66,560 bytes, across the 64 KB piece boundary
  m.samples = {TestSample{.words = 4}};
  m.set(63, 63, 3, Cell{0x1F, 0x123, 0xA, 0xBC});  // the last cell before 64 KB
  m.set(64, 0, 0, Cell{0x2E, 0x456, 0x7, 0x89});   // the first after
  PlayerBench b;
  ASSERT_TRUE(b.load(m).ok);
  const std::vector<uint8_t> file = m.bytes();
  const uint32_t linear = uint32_t(b.player.pattern_memory) << 4;
  for (uint32_t off = 0xFFF0; off < 0x10010; ++off)
    EXPECT_EQ(b.machine.memory().read_linear(linear + off), file[1084 + off]) << off;
  EXPECT_EQ(b.position(), module_size(m));
}

TEST(Loader, FailsWithCode3WhenThePatternsDoNotFitAndLeavesTheStreamAfterTheHeader) {
  TestModule m;
  m.orders = {100};
  m.samples = {TestSample{.words = 4}};
  PlayerBench b;
  // Leave too little memory for 101 KB of patterns.
  Dos& dos = b.machine.dos();
  ASSERT_TRUE(dos.allocate(uint16_t(dos.largest_free() - 0x1000)));
  const LoadResult r = b.load(m, k_prefix);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error_code, 3);
  EXPECT_EQ(b.player.load_error, 3);
  EXPECT_EQ(b.player.pattern_memory, 0);
  EXPECT_EQ(b.position(), k_prefix + 1084);
  EXPECT_FALSE(b.player.module_loaded);
}

TEST(Loader, ACutOffFileIsNoticedAndReadNoFurther) {
  TestModule m;
  m.samples = {TestSample{.words = 100}};
  std::vector<uint8_t> bytes = m.bytes();
  for (const size_t keep : {size_t(100), size_t(1084 + 500), bytes.size() - 1}) {
    PlayerBench b;
    b.open(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(keep)));
    player_reset_state(b.player);
    gus_init(b.player, b.machine);
    load_module(b.player, b.machine, b.handle);
    EXPECT_TRUE(b.player.load_short_read) << keep;
    EXPECT_EQ(b.position(), keep);
  }
  PlayerBench whole;
  whole.load(m);
  EXPECT_FALSE(whole.player.load_short_read);
}

TEST(Loader, FreeModuleGivesThePatternMemoryBack) {
  TestModule m;
  m.orders = {9};
  m.samples = {TestSample{.words = 4}};
  PlayerBench b;
  const uint32_t free_before = b.machine.dos().free_paragraphs();
  ASSERT_TRUE(b.load(m).ok);
  EXPECT_LT(b.machine.dos().free_paragraphs(),
            free_before - 600);  // 10 KB of patterns held; the transfer block not
  EXPECT_GT(b.machine.dos().free_paragraphs(), free_before - 0x1000);
  free_module(b.player, b.machine);
  EXPECT_EQ(b.machine.dos().free_paragraphs(), free_before);
  EXPECT_FALSE(b.player.module_loaded);
}

// Any file a user hands the tool: random headers, cells and lengths load and play without leaving the
// player's buffers (the sanitizer build turns any stray access into a failure).
TEST(Loader, RandomModulesLoadAndPlay) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 12; ++round) {
    std::vector<uint8_t> bytes(1084 + 4 * 1024 + size_t(rng() % 5000));
    for (uint8_t& v : bytes) v = uint8_t(rng());
    if (round % 2 == 0) {
      const std::string sig = "M.K.";
      std::copy(sig.begin(), sig.end(), bytes.begin() + 1080);
      for (size_t i = 952; i < 1080; ++i) bytes[i] = uint8_t(bytes[i] % 4);
    } else {
      for (size_t i = 472; i < 600; ++i) bytes[i] = uint8_t(bytes[i] % 4);
    }
    PlayerBench b;
    b.open(bytes);
    player_reset_state(b.player);
    gus_init(b.player, b.machine);
    if (!load_module(b.player, b.machine, b.handle).ok) continue;
    start_playback(b.player, b.machine);
    b.machine.advance_ns(3'000'000'000);
    stop_playback(b.player, b.machine);
    free_module(b.player, b.machine);
    EXPECT_LE(b.player.pattern_row, 64);
    for (int i = 0; i < b.player.channel_count; ++i) EXPECT_LE(b.player.channels[size_t(i)].volume, 63);
  }
}

TEST(ModuleShape, SaysHowFarTheLoaderReads) {
  // The data-file check trusts this length to match the loader's: the cases of every layout, tiny and long
  // samples, and orders beyond the song's length.
  std::vector<TestModule> cases(6);
  cases[0].samples = {TestSample{.words = 8}, TestSample{.words = 1}, TestSample{.words = 2}};
  cases[1].signature = "6CHN";
  cases[1].channels = 6;
  cases[1].samples = {TestSample{.words = 300}};
  cases[2].signature = "OCTA";
  cases[2].channels = 8;
  cases[2].orders = {0, 3, 1};
  cases[3].signature = "";
  cases[3].samples = {TestSample{.words = 20}, TestSample{.words = 2}};
  cases[3].samples.resize(15);
  cases[4].samples = {TestSample{.words = 0xFFFF}};  // longer than the loader keeps, all of it consumed
  cases[5].song_length = 1;
  cases[5].orders = {0, 0, 0, 0, 5};
  for (const TestModule& m : cases) {
    SCOPED_TRACE(m.signature + " " + std::to_string(m.pattern_count()));
    const std::vector<uint8_t> bytes = m.bytes();
    const std::optional<ModuleShape> shape =
        module_shape(std::span(bytes).first(std::min<size_t>(bytes.size(), k_module_header_bytes)));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->channel_count, m.channels);
    EXPECT_EQ(shape->pattern_count, m.pattern_count());
    EXPECT_EQ(shape->signature.has_value(), !m.signature.empty());
    PlayerBench b;
    ASSERT_TRUE(b.load(m).ok);
    EXPECT_EQ(shape->total_bytes(), b.position());
    EXPECT_EQ(shape->total_bytes(), bytes.size());
  }
  EXPECT_FALSE(module_shape(std::vector<uint8_t>(599)));
}

}  // namespace
}  // namespace zorvante
