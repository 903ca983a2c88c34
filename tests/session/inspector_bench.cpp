// The inspector's cost per shown frame: a whole run of the show (silent, or with sound after "sound") that
// gathers the state, writes its JSON and draws the picture at every frame, timed apart, against the same run
// without the inspector. Run by hand in a Release build:
//   ./inspector_bench [silent|sound] [FRAME FILE.ppm]
// With FRAME and FILE it also writes that frame's inspector picture as a binary PPM, to look at.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "session/inspector.h"
#include "session/inspector_view.h"
#include "session/session.h"
#include "tests/support/test_data_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_ppm(const zorvante::RgbaImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  for (const uint32_t pixel : image.pixels) {
    char rgba[4];
    std::memcpy(rgba, &pixel, 4);
    out.write(rgba, 3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvante;
  const bool sound = argc > 1 && std::string(argv[1]) == "sound";
  const std::optional<uint64_t> dump_frame =
      argc > 3 ? std::optional<uint64_t>(std::strtoull(argv[2], nullptr, 10)) : std::nullopt;
  const SessionConfig config{.data = testing::real_data_file(),
                             .sound_key = sound ? testing::k_key_space : testing::k_key_return};

  const auto plain_start = Clock::now();
  uint64_t plain_frames = 0;
  {
    Session session(config);
    session.set_on_shown([&](uint64_t, const VgaFrame&) { ++plain_frames; });
    session.run();
  }
  const double plain = seconds_since(plain_start);

  Session session(config);
  RgbaImage image;
  double gather = 0, json = 0, draw = 0;
  uint64_t frames = 0;
  std::size_t json_bytes = 0;
  const auto inspected_start = Clock::now();
  session.set_on_shown([&](uint64_t number, const VgaFrame& frame) {
    auto t = Clock::now();
    const InspectorState state = inspect(session, number);
    gather += seconds_since(t);
    t = Clock::now();
    json_bytes += state_json(state).size();
    json += seconds_since(t);
    t = Clock::now();
    draw_inspector(state, frame, std::as_const(session.machine()), image);
    draw += seconds_since(t);
    ++frames;
    if (dump_frame && number == *dump_frame) {
      write_ppm(image, argv[3]);
      if (std::getenv("INSPECTOR_JSON")) std::fputs(state_json(state).c_str(), stdout);
    }
  });
  session.run();
  const double inspected = seconds_since(inspected_start);

  const auto per_frame_us = [&](double s) { return 1e6 * s / double(frames); };
  if (plain_frames != frames)
    std::printf("the runs differ: %llu frames without the inspector\n",
                static_cast<unsigned long long>(plain_frames));
  std::printf("%s run, %llu frames: %.2f s without the inspector, %.2f s with it\n",
              sound ? "sound" : "silent", static_cast<unsigned long long>(frames), plain, inspected);
  std::printf("per frame: gather %.1f us, JSON %.1f us (%zu bytes), draw %.1f us; gather + draw %.1f us\n",
              per_frame_us(gather), per_frame_us(json), json_bytes / std::size_t(frames ? frames : 1),
              per_frame_us(draw), per_frame_us(gather + draw));
  return 0;
}
