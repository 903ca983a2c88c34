// zorvante-screenshot DATAFILE STEP FRAME OUT.png: shown frame FRAME of the show started at STEP (a number or
// a name, as --start-at takes it), with the card found as the README's runs have it, written as the software
// centre's screenshot: 1600x1200, each pixel a 5x6 block, the picture as the screen of the time showed it
// (4:3), from the same frame and the same scaling as the window's F12.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/capture/png_writer.h"
#include "host/options/options.h"
#include "session/session.h"
#include "session/show_step_names.h"

int main(int argc, char** argv) {
  using namespace zorvante;
  uint64_t frame = 0;
  const std::string_view frame_arg = argc == 5 ? argv[3] : "";
  const auto [end, ec] = std::from_chars(frame_arg.data(), frame_arg.data() + frame_arg.size(), frame);
  const std::optional<int> step = argc == 5 ? parse_show_step(argv[2]) : std::nullopt;
  if (argc != 5 || ec != std::errc{} || end != frame_arg.data() + frame_arg.size() || !step) {
    std::fprintf(stderr, "usage: zorvante-screenshot DATAFILE STEP FRAME OUT.png\n");
    return 2;
  }
  // ESC at the frame ends the show there.
  Session session(SessionConfig{
      .data = argv[1], .sound_key = k_key_space, .esc_at_frame = frame, .start_at_step = *step});
  std::optional<std::string> failure = "the show did not come to frame " + std::to_string(frame);
  session.add_frame_sink([&](uint64_t number, const VgaFrame& shown) {
    if (number != frame) return;
    IndexedImage image;
    frame_to_image(shown, image);
    failure = write_scaled_png(argv[4], image, 5, 6);
  });
  const int status = session.run();
  if (status != 0 || failure) {
    std::fprintf(stderr, "zorvante-screenshot: %s: %s\n", argv[4],
                 failure ? failure->c_str() : "the show could not run");
    return 1;
  }
  return 0;
}
