// The program stopped by each signal that ends a process by default (SIGHUP, SIGINT, SIGQUIT, SIGTERM, and
// SIGPIPE and SIGXFSZ sent by another process), at the sound-setup question, in the window's show and in the
// middle of each headless capture: it ends at once with the status that says it was interrupted and one line
// naming the signal and the last frame shown, every frame file is a whole PNG, the hash list has one line a
// frame, the WAV's header counts exactly the samples in the file, which last as long as the frames, and the
// video has its name. A closed standard output (`| head -n 1`) costs no file and ends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/host/program_run.h"
#include "tests/support/png_read.h"

namespace zorvante {
namespace {

constexpr double k_frame_seconds = 1'796.0 / 125'875.0;

const std::filesystem::path k_program = std::filesystem::path(ZORVANTE_BUILD_DIR) / "zorvante";

struct Signal {
  int number;
  const char* name;
};
constexpr Signal k_signals[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
                                {SIGTERM, "SIGTERM"}, {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"}};

std::size_t size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : std::size_t(n);
}

std::size_t count_lines(const std::string& text) {
  return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// Where in a run the signal comes, and what must be true after it.
struct Phase {
  const char* name;
  std::vector<std::string> args;
  bool window;
  // The run is where the signal should come.
  std::function<bool(const std::filesystem::path& dir, const testing::ProgramRun& run)> under_way;
  // Checks the files, given the frames shown (0 for none).
  std::function<void(const std::filesystem::path& dir, std::size_t frames)> check;
};

void check_frames(const std::filesystem::path& dir, std::size_t frames) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "frames")) {
    ++count;
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path() << " is left over";
    ASSERT_TRUE(testing::read_png(entry.path())) << entry.path() << " is not a whole PNG";
  }
  EXPECT_EQ(count, frames);
}

void check_hashes(const std::filesystem::path& dir, std::size_t frames) {
  EXPECT_FALSE(std::filesystem::exists(dir / "hashes.txt.part"));
  const std::string hashes = testing::slurp(dir / "hashes.txt");
  EXPECT_EQ(count_lines(hashes), frames);
  std::istringstream lines(hashes);
  for (std::string line; std::getline(lines, line);)
    ASSERT_TRUE(line.size() == 16 && line.find_first_not_of("0123456789abcdef") == std::string::npos) << line;
}

const std::vector<Phase>& phases() {
  static const std::vector<Phase> table = [] {
    std::vector<Phase> t;
    const auto question_asked = [](const std::filesystem::path&, const testing::ProgramRun& run) {
      return run.out().find("Silent Mode") != std::string::npos;
    };
    const auto nothing_shown = [](const std::filesystem::path& dir, std::size_t frames) {
      EXPECT_EQ(frames, 0u);
      check_hashes(dir, 0);
    };
    // The question on a pipe that stays open, and in the window.
    t.push_back(
        {"question", {"--headless", "--frame-hashes", "hashes.txt"}, false, question_asked, nothing_shown});
    t.push_back({"window_question", {"--frame-hashes", "hashes.txt"}, true, question_asked, nothing_shown});
    // The show in the window, paced by the sound device: no exit message is held after a signal.
    t.push_back({"window_show",
                 {"--sound=auto", "--frames", "frames", "--frame-hashes", "hashes.txt"},
                 true,
                 [](const std::filesystem::path& dir, const testing::ProgramRun&) {
                   return std::filesystem::exists(dir / "frames" / "frame_000050.png");
                 },
                 [](const std::filesystem::path& dir, std::size_t frames) {
                   check_frames(dir, frames);
                   check_hashes(dir, frames);
                 }});
    t.push_back({"frames",
                 {"--headless", "--sound=auto", "--frames", "frames", "--frame-hashes", "hashes.txt"},
                 false,
                 [](const std::filesystem::path& dir, const testing::ProgramRun&) {
                   return std::filesystem::exists(dir / "frames" / "frame_000100.png");
                 },
                 [](const std::filesystem::path& dir, std::size_t frames) {
                   check_frames(dir, frames);
                   check_hashes(dir, frames);
                 }});
    t.push_back({"wav",
                 {"--headless", "--sound=auto", "--wav", "show.wav", "--frame-hashes", "hashes.txt"},
                 false,
                 [](const std::filesystem::path& dir, const testing::ProgramRun&) {
                   return size_of(dir / "show.wav") > 600'000;
                 },
                 [](const std::filesystem::path& dir, std::size_t frames) {
                   const std::string bytes = testing::slurp(dir / "show.wav");
                   ASSERT_TRUE(testing::wav_header_matches(bytes)) << bytes.size() << " bytes";
                   const double seconds = double(testing::u32_at(bytes, 40)) / 4.0 / 48'000.0;
                   EXPECT_NEAR(seconds, double(frames) * k_frame_seconds, 0.05);  // as long as the frames
                   check_hashes(dir, frames);
                 }});
#if ZORVANTE_HOST_VIDEO
    t.push_back({"video",
                 {"--headless", "--sound=auto", "--video", "show.mkv", "--frame-hashes", "hashes.txt"},
                 false,
                 [](const std::filesystem::path& dir, const testing::ProgramRun&) {
                   return size_of(dir / "show.mkv.part") > 200'000;
                 },
                 [](const std::filesystem::path& dir, std::size_t frames) {
                   EXPECT_FALSE(std::filesystem::exists(dir / "show.mkv.part"));
                   const std::string bytes = testing::slurp(dir / "show.mkv");
                   EXPECT_EQ(bytes.substr(0, 4), "\x1A\x45\xDF\xA3") << "no Matroska file";
                   check_hashes(dir, frames);
                 }});
#endif
    return t;
  }();
  return table;
}

class StopSignal : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
 protected:
  const Signal& signal() const { return k_signals[std::get<0>(GetParam())]; }
  const Phase& phase() const { return phases()[std::get<1>(GetParam())]; }
};

TEST_P(StopSignal, EndsTheRunAtOnceWithEveryFileWhole) {
#if ZORVANTE_SANITIZE_BUILD
  if (phase().window)
    GTEST_SKIP() << "SDL's drivers leak by LeakSanitizer's count; the plain build runs this";
#endif
  const auto dir = std::filesystem::temp_directory_path() /
                   ("zorvante-stop-" + std::to_string(getpid()) + "-" + signal().name + "-" + phase().name);
  // A loaded machine may hold this test back until the headless show, which takes well under a second, has
  // ended on its own: then it is run again.
  for (int attempt = 1;; ++attempt) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    testing::ProgramRun run(k_program, phase().args, dir, {.window = phase().window});
    ASSERT_TRUE(run.wait_until([&] { return phase().under_way(dir, run); }))
        << "never under way: " << run.err();
    // Held still while the signal is sent, so that it lands where the run was seen to be, however fast the
    // headless show runs.
    kill(run.pid(), SIGSTOP);
    if (run.ended()) {
      ASSERT_LT(attempt, 5) << "the run ended each time before the signal could be sent";
      continue;
    }
    ASSERT_EQ(kill(run.pid(), signal().number), 0);
    const auto sent = std::chrono::steady_clock::now();
    kill(run.pid(), SIGCONT);
    const std::optional<int> raw = run.wait(60);
    ASSERT_TRUE(raw) << "still running a minute after " << signal().name;
    // At once: well inside the five seconds the window holds its exit message after ESC.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
    ASSERT_TRUE(WIFEXITED(*raw)) << "ended by " << signal().name << " instead of stopping";
    EXPECT_EQ(WEXITSTATUS(*raw), 130);

    // "zorvante: stopped by SIGNAL after frame N" or "... before the first frame", and nothing else.
    const std::string err = run.err();
    const std::string start = std::string("zorvante: stopped by ") + signal().name + " ";
    ASSERT_EQ(err.rfind(start, 0), 0u) << err;
    const std::string rest = err.substr(start.size());
    std::size_t frames = 0;
    if (rest.rfind("after frame ", 0) == 0) {
      const std::string number = rest.substr(12, rest.size() - 13);
      ASSERT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                  rest.back() == '\n')
          << err;
      frames = std::stoul(number) + 1;
    } else {
      ASSERT_EQ(rest, "before the first frame\n") << err;
    }
    phase().check(dir, frames);
    break;
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(k_signals)),
                                            ::testing::Range<std::size_t>(0, phases().size())),
                         [](const ::testing::TestParamInfo<StopSignal::ParamType>& c) {
                           return std::string(k_signals[std::get<0>(c.param)].name) + "_" +
                                  phases()[std::get<1>(c.param)].name;
                         });

// `zorvante ... | head -n 1`: the pipe closes after the first line, so every later line (the show's text, the
// exit message, the progress) meets a closed pipe. The kernel's SIGPIPE for those writes ends nothing: the
// run goes on to the show's end and writes every file whole.
TEST(ClosedOutput, CostsNoFileAndEndsNothing) {
  const auto dir = std::filesystem::temp_directory_path() / ("zorvante-closed-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string video;
#if ZORVANTE_HOST_VIDEO
  video = " --video show.mkv";
#endif
  const testing::CommandResult r = testing::run_command(
      "cd " + dir.string() + " && bash -c '" + k_program.string() +
      " --headless --sound=auto --esc-at-frame 300 --frames frames --wav show.wav --frame-hashes hashes.txt" +
      video + " 2>&1 | head -n 1; exit ${PIPESTATUS[0]}'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines(r.out), 1u) << r.out;
  check_frames(dir, 301);
  check_hashes(dir, 301);
  const std::string wav = testing::slurp(dir / "show.wav");
  EXPECT_TRUE(testing::wav_header_matches(wav));
  EXPECT_NEAR(double(testing::u32_at(wav, 40)) / 4.0 / 48'000.0, 301 * k_frame_seconds, 0.05);
#if ZORVANTE_HOST_VIDEO
  EXPECT_TRUE(std::filesystem::exists(dir / "show.mkv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "show.mkv.part"));
#endif
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zorvante
