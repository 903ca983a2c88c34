// The program frame on a fresh machine: the prompt's key rules, the ways out, and the stream after startup.
#include "show/show_sequence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "program/program_file.h"
#include "program/resource_stream.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::k_key_esc;
using testing::k_key_return;
using testing::k_key_space;
using testing::TestRun;

constexpr const char* k_exit_line = "Thank You For Enjoying (?) Zorvante...";

TEST(PromptKeys, CharacterCodesSelectPortsAsTheTableSays) {
  struct Case {
    uint8_t character;
    std::optional<uint16_t> port;
  };
  const Case cases[] = {
      {'0', 0x200},        {'1', 0x210},        {'2', 0x220},         {'3', 0x230},  {'4', 0x240},
      {'5', 0x250},        {'6', 0x260},        {'7', 0x270},         {'8', 0x200},  {'9', 0x210},
      {0x00, 0x200},       {0x1B, 0x230},       {0x09, 0x210},        {0x08, 0x200}, {'a', std::nullopt},
      {'Z', std::nullopt}, {':', std::nullopt}, {0xFF, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(port_for_key(c.character), c.port) << "character " << int(c.character);
}

TEST(PromptKeys, IgnoredKeysAreSkippedUntilOneCounts) {
  TestRun run(MachineConfig{.gus_base = std::nullopt});
  run.type({0x1E61 /* a */, 0x2C5A /* Z */, 0x3B00 /* F1 has no character: port 0x200 */});
  EXPECT_EQ(run_show(*run.program), 0);
  EXPECT_EQ(run.program->player.gus_base, 0x200);
  EXPECT_EQ(run.program->globals.silent_mode, 0);
}

TEST(PromptKeys, DigitKeySetsThePortWithoutProbing) {
  TestRun run(MachineConfig{.gus_base = 0x260});
  run.type({0x0836 /* 6 */});
  EXPECT_EQ(run_show(*run.program), 0);
  EXPECT_EQ(run.program->player.gus_base, 0x260);
  EXPECT_EQ(run.program->gus_probe_port, 0x200);  // no probe ran
}

TEST(Probe, FindsTheCardAndStepsPastIt) {
  TestRun run(MachineConfig{.gus_base = 0x240});
  EXPECT_EQ(probe_gus_port(*run.program), std::optional<uint16_t>(0x240));
  EXPECT_EQ(run.program->gus_probe_port, 0x250);
  // A second probe goes on from there and finds nothing more.
  EXPECT_EQ(probe_gus_port(*run.program), std::nullopt);
  EXPECT_EQ(run.program->gus_probe_port, 0x280);
}

TEST(Probe, SpaceUsesThePortFound) {
  TestRun run(MachineConfig{.gus_base = 0x210});
  run.type({k_key_space});
  EXPECT_EQ(run_show(*run.program), 0);
  EXPECT_EQ(run.program->player.gus_base, 0x210);
  EXPECT_EQ(run.program->gus_probe_port, 0x220);
}

TEST(Exits, SilentModeReachesTheExitMessage) {
  TestRun run;
  run.type({k_key_return});
  Machine& m = *run.machine;
  EXPECT_EQ(run_show(*run.program), 0);
  EXPECT_EQ(run.program->globals.silent_mode, 1);
  EXPECT_EQ(m.bios().get_video_mode(), Bios::k_mode_text);
  EXPECT_EQ(m.console().row(0), k_exit_line);
  EXPECT_FALSE(m.console().row(1).empty());  // the production note
  EXPECT_EQ(m.pic().mask() & 0x02, 0);       // the keyboard interrupt is back on
  EXPECT_EQ(m.pit().divisor(), 65'536u);     // the timer was never changed
  EXPECT_EQ(m.vector(8), Machine::k_bios_timer_handler);
}

TEST(Exits, SoundModeRestoresTimerAndVector) {
  TestRun run(MachineConfig{.gus_base = 0x220});
  run.type({k_key_space});
  Machine& m = *run.machine;
  EXPECT_EQ(run_show(*run.program), 0);
  EXPECT_EQ(m.console().row(0), k_exit_line);
  EXPECT_EQ(m.pit().divisor(), 65'536u);
  EXPECT_EQ(m.vector(8), Machine::k_bios_timer_handler);
  EXPECT_EQ(m.pic().mask() & 0x02, 0);
}

TEST(Exits, FailuresShowTheirMessageOnAFreshTextScreenAndExitWithStatusOne) {
  struct Case {
    const char* what;
    MachineConfig config;
    uint16_t key;
    std::vector<std::string> rows;
  };
  // After the program keeps its 64 KB, 0x6400 paragraphs must still be free for the big block; the first
  // module needs 0x240 paragraphs of pattern memory and the 64 KB transfer block.
  const uint16_t psp = DosConfig{}.psp_seg;
  const Case cases[] = {
      {"no card",
       MachineConfig{.gus_base = std::nullopt},
       k_key_space,
       {"Couldn't Detect Gravis Ultrasound!", "Try The Silent Mode!"}},
      {"no memory for the big block",
       MachineConfig{.dos = {.psp_seg = psp, .memory_top_seg = uint16_t(psp + 0x1000 + 0x6000)},
                     .gus_base = std::nullopt},
       k_key_return,
       {"Sorry! This Demonstartion Requires 500k Of Free Memory.", "Try A Clean Boot...."}},
      {"no memory for the patterns",
       MachineConfig{.dos = {.psp_seg = psp, .memory_top_seg = uint16_t(psp + 0x1000 + 0x100)},
                     .gus_base = 0x220},
       k_key_space,
       {"Soundcard Detection Failure!.."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun run(c.config);
    run.type({c.key});
    Machine& m = *run.machine;
    EXPECT_EQ(run_show(*run.program), 1);
    EXPECT_EQ(m.bios().get_video_mode(), Bios::k_mode_text);
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(m.console().row(int(r)), c.rows[r]);
    EXPECT_EQ(m.console().row(int(c.rows.size())), "");  // the setup text is gone
    EXPECT_EQ(m.pic().mask() & 0x02, 0);
    EXPECT_EQ(m.pit().divisor(), 65'536u);
  }
}

TEST(Stream, StartupLeavesThePositionInResourceThreeInBothModes) {
  for (const uint16_t key : {k_key_return, k_key_space}) {
    SCOPED_TRACE(key);
    TestRun run(MachineConfig{.gus_base = 0x220});
    run.type({key});
    startup(*run.program);
    // The blob and the first 112 bytes of the picture after it.
    EXPECT_EQ(stream_position(*run.program), 367'797u);
    EXPECT_EQ(run.program->globals.buffer_seg, run.program->globals.glyph_seg + 0x6F5);
    EXPECT_EQ(run.program->globals.draw_seg, 0xA000);
    EXPECT_TRUE(run.machine->vga().all_planes_zero());
    EXPECT_EQ(run.machine->pic().mask() & 0x02, 0x02);     // the keyboard interrupt is off for the show
    EXPECT_EQ(run.machine->vga().sequencer(4) & 0x08, 0);  // unchained
    for (int e = 0; e < 256; ++e)
      EXPECT_EQ(run.machine->vga().dac_entry(e), (std::array<uint8_t, 3>{0, 0, 0}));
  }
}

TEST(Stream, TheShowConsumesTheStreamExactlyAndChangesTheMusicInSoundMode) {
  for (const uint16_t key : {k_key_return, k_key_space}) {
    SCOPED_TRACE(key);
    TestRun run(MachineConfig{.gus_base = 0x220});
    run.type({key});
    EXPECT_EQ(run_show(*run.program), 0);
    EXPECT_EQ(stream_position(*run.program), k_program_file_size);
    if (key == k_key_space) {
      // The second module (5 patterns, 7 samples) replaced the first one (9 patterns, 8 samples).
      EXPECT_EQ(run.program->player.pattern_count, 5);
      int samples = 0;
      for (const SampleInfo& s : run.program->player.samples) samples += s.length > 0;
      EXPECT_EQ(samples, 7);
    } else {
      EXPECT_EQ(run.program->player.pattern_count, 0);  // silent mode never touches the player
    }
  }
}

TEST(Stream, AFailedOpenLeavesTheErrorCodeInTheHandle) {
  // Nothing looks at the open's result: the handle keeps DOS's error code (file not found), and the
  // reads through it deliver nothing, so the font read is all zeros and the run ends on the damaged font.
  const std::filesystem::path missing =
      std::filesystem::temp_directory_path() / ("zorvante-missing-" + std::to_string(getpid()) + ".exe");
  for (const uint16_t key : {k_key_return, k_key_space}) {
    SCOPED_TRACE(key);
    TestRun run(MachineConfig{.gus_base = 0x220}, missing);
    run.type({key});
    EXPECT_EQ(testing::exit_status_of([&] { startup(*run.program); }), std::optional<int>(1));
    EXPECT_EQ(run.program->globals.stream_handle, Dos::k_error_file_not_found);
  }
}

TEST(ProgramFile, CheckNamesTheFileAndTheFault) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zorvante-program-file-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto short_file = dir / "short.exe";
  { std::ofstream(short_file) << "MZ"; }
  EXPECT_EQ(check_program_file(testing::test_program_file()), std::nullopt);
  const std::optional<std::string> missing = check_program_file(dir / "missing.exe");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("missing.exe"), std::string::npos);
  EXPECT_NE(missing->find("no such file"), std::string::npos);
  const std::optional<std::string> too_short = check_program_file(short_file);
  ASSERT_TRUE(too_short);
  EXPECT_NE(too_short->find("too short"), std::string::npos);
  EXPECT_TRUE(check_program_file(dir));
  std::filesystem::remove_all(dir);
}

TEST(Determinism, TwoRunsGiveTheSameFrames) {
  const auto hashes = [] {
    TestRun run(MachineConfig{.gus_base = 0x220});
    run.type({k_key_space});
    std::vector<uint64_t> out;
    run.machine->set_on_frame([&](const VgaFrame& f) {
      uint64_t h = 1469598103934665603ull;
      for (const uint8_t b : f.pixels) h = (h ^ b) * 1099511628211ull;
      for (const uint8_t b : f.dac) h = (h ^ b) * 1099511628211ull;
      out.push_back(h ^ uint64_t(f.time_ns));
    });
    run_show(*run.program);
    return out;
  };
  const std::vector<uint64_t> first = hashes();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, hashes());
}

}  // namespace
}  // namespace zorvante
