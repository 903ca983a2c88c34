#include "host/app.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "host/capture/png_writer.h"
#include "host/capture/progress.h"
#include "host/capture/wav_capture.h"
#include "host/system/data_path.h"
#include "host/system/keys.h"
#include "host/system/stop_signals.h"
#include "host/window/console_font.h"
#include "host/window/sound_device.h"
#include "host/window/viewer.h"
#include "program/program.h"
#include "program/program_file.h"
#include "session/cp437.h"
#include "session/frame_hash.h"
#include "session/session.h"
#if ZORVANTE_HOST_VIDEO
#include "host/capture/video_writer.h"
#endif
#include "host/window/window.h"
#include "platform/machine.h"

namespace zorvante {

namespace {

void print_line(std::FILE* f, const std::string& line) {
  std::fprintf(f, "zorvante: %s\n", line.c_str());
  std::fflush(f);
}

// The show runs on one core; the frames' compression takes the others, up to eight.
unsigned png_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

}  // namespace

int run_zorvante(const Options& options, const HostIo& io) {
  std::filesystem::path data;
  if (options.data) {
    data = *options.data;
  } else {
    const DataSearch search = find_data_file(program_dir());
    if (!search.found) {
      print_line(io.err, data_not_found_line(search));
      return 1;
    }
    data = *search.found;
  }
  // Read once: the program opens these bytes, the ones checked.
  const ProgramFile program_file = read_program_file(data);
  if (program_file.problem) {
    print_line(io.err, *program_file.problem);
    return 1;
  }
  // Opened before the prompt, so a list that cannot be written stops the run before it starts.
  std::ofstream frame_hashes;
  if (options.frame_hashes_path) {
    frame_hashes.open(*options.frame_hashes_path, std::ios::binary | std::ios::trunc);
    if (!frame_hashes) {
      print_line(io.err, options.frame_hashes_path->string() + ": cannot write the frame hashes (" +
                             std::strerror(errno) + ")");
      return 1;
    }
  }
  std::unique_ptr<PngWriterPool> png_pool;
  if (options.frames_dir) {
    std::error_code ec;
    std::filesystem::create_directories(*options.frames_dir, ec);
    if (ec || !std::filesystem::is_directory(*options.frames_dir)) {
      print_line(io.err, options.frames_dir->string() + ": cannot make the frames directory" +
                             (ec ? " (" + ec.message() + ")" : ""));
      return 1;
    }
    png_pool = std::make_unique<PngWriterPool>(*options.frames_dir, png_threads());
  }
  const bool windowed = !options.headless;
  if (windowed) {
    std::string why;
    if (!init_video(why)) {
      print_line(io.err, "no display to open a window on (" + why +
                             "); run with --headless, with --frames DIR to keep the pictures");
      return 1;
    }
  }

  auto session =
      std::make_unique<Session>(SessionConfig{.data = data,
                                              .data_bytes = program_file.bytes,
                                              .gus_base = options.gus_base,
                                              .sound_key = options.sound_key,
                                              .esc_at_frame = options.esc_at_frame,
                                              .keep_frame_hashes = options.frame_hashes_path.has_value(),
                                              .start_at_step = options.start_at_step});
  Machine& first_machine = session->machine();

  // A card-less machine records silence at the card's usual 44.1 kHz.
  constexpr int k_rate_without_card_hz = 44'100;
  std::unique_ptr<WavCapture> wav;
  if (options.wav_path) {
    wav = std::make_unique<WavCapture>(
        *options.wav_path, options.wav_rate_hz,
        first_machine.gf1() ? first_machine.gf1()->output_rate_hz() : k_rate_without_card_hz);
    if (wav->open_error()) {
      print_line(io.err, *wav->open_error());
      return 1;
    }
  }
  std::unique_ptr<DeviceAudio> device_audio;

#if ZORVANTE_HOST_VIDEO
  // The video file: --video needs --headless, so this run is never restarted.
  std::unique_ptr<VideoWriter> video;
  if (options.video_path) {
    constexpr int k_silence_rate_hz = 44'100;  // the card's usual rate, for a run without one
    std::string why;
    video = VideoWriter::open(
        VideoSettings{
            .path = *options.video_path,
            .width = options.video_width,
            .height = options.video_height,
            .crf = options.video_crf,
            .rate_hz = options.video_rate_hz,
            .sound_rate_hz = options.wav_rate_given ? options.wav_rate_hz : std::nullopt,
            .chip_rate_hz = first_machine.gf1() ? first_machine.gf1()->output_rate_hz() : k_silence_rate_hz},
        why);
    if (!video) {
      print_line(io.err, why);
      return 1;
    }
    // A file that cannot be written ends the run rather than emulating on for nothing.
    video->set_on_failure([&session] { session->request_stop(); });
  }
#else
  if (options.video_path) {
    print_line(io.err,
               "this build has no video writer (FFmpeg's libraries were missing); --video is not available");
    return 1;
  }
#endif

  // A long headless run's progress on the terminal.
  ProgressLine progress(
      io.err, options.headless && !options.quiet,
      options.esc_at_frame ? std::min(*options.esc_at_frame + 1, k_show_frames_about) : k_show_frames_about);

  // The window opens now, at the question, so a program started from a desktop shows it; the terminal keeps
  // its copy of the text and can answer too.
  ConsoleFont font;
  std::unique_ptr<Viewer> viewer;
  if (windowed) {
    std::string warning;
    font = load_console_font(warning);
    if (!warning.empty()) print_line(io.err, warning);
    try {
      viewer = std::make_unique<Viewer>(*session,
                                        ViewerConfig{.scaling = options.scale,
                                                     .aspect = options.aspect,
                                                     .fullscreen = options.fullscreen,
                                                     .screenshot_dir = options.screenshot_dir,
                                                     .pacing_stats = options.pacing_stats},
                                        font, io.err);
    } catch (const std::runtime_error& e) {
      print_line(io.err,
                 std::string(e.what()) + "; run with --headless, with --frames DIR to keep the pictures");
      return 1;
    }
  }

  ConsoleText console_text;
  KeyInput key_input(io.in_fd);
  // Connects a run to the terminal, the window, the sound and the files. A restart (a step key in the window)
  // is a new run of the same show that reaches the chosen step unseen: its startup's text stays off the
  // terminal, which has it already.
  const auto wire = [&](Session& run, bool restarted) {
    // The DOS console on the terminal, code page 437 as UTF-8.
    run.set_console_output([&, restarted](uint8_t c) {
      if (restarted && !run.started()) return;
      progress.clear();
      const std::string s = console_text.put(c);
      std::fwrite(s.data(), 1, s.size(), io.out);
      if (c == '\n') std::fflush(io.out);
    });
    // The prompt's key: typed by --sound, or read from the window, the terminal or standard input.
    if (!run.config().sound_key)
      run.set_key_source([&]() -> uint16_t {
        std::fflush(io.out);
        if (viewer) {
          constexpr int k_slice_ms = 10;
          return key_input.next_key([&] { return viewer->prompt_key(); }, k_slice_ms);
        }
        if (const std::optional<uint16_t> key = key_input.next_key()) return *key;
        std::fputs(console_text.finish().c_str(), io.out);
        std::fputc('\n', io.out);
        std::fflush(io.out);
        print_line(io.err,
                   "the sound-setup question got no answer: the input ended (answer it with --sound=silent, "
                   "--sound=auto or --sound=2X0)");
        throw ProgramTerminated{1};
      });
    if (png_pool)
      run.add_frame_sink([&](uint64_t number, const VgaFrame& frame) { png_pool->submit(number, frame); });
#if ZORVANTE_HOST_VIDEO
    if (video) {
      run.add_frame_sink([&](uint64_t number, const VgaFrame& frame) { video->on_frame(number, frame); });
      // From frame 0, as the WAV, so a run started at a later step has the very sound of the run from the
      // start.
      run.add_sound_sink_from_frame_zero(
          [&](std::span<const int16_t> stereo, int rate_hz) { video->on_samples(stereo, rate_hz); });
    }
#endif
    // Only with a picture capture, the long runs, which have the pictures anyway (a frame sink makes the VGA
    // scan every refresh out).
    if (options.headless && (options.frames_dir || options.video_path))
      run.add_frame_sink([&](uint64_t number, const VgaFrame& frame) {
        progress.on_frame(number, frame.time_ns - run.first_frame_ns());
      });
    if (wav)
      // From frame 0, so that a run started at a later step resamples what it does not keep too, and its
      // file holds the very samples of the run from the start.
      run.add_sound_sink_from_frame_zero(
          [&](std::span<const int16_t> stereo, int rate_hz) { wav->on_samples(stereo, rate_hz); });
    if (windowed)
      run.add_sound_sink([&](std::span<const int16_t> stereo, int rate_hz) {
        if (device_audio) device_audio->on_samples(stereo, rate_hz);
      });
    run.set_on_first_frame([&](const VgaFrame&) {
      if (wav) wav->begin_file_here();
#if ZORVANTE_HOST_VIDEO
      if (video) video->begin_sound_here();
#endif
      if (!windowed || !run.machine().gf1() || run.program().globals.silent_mode == 1) return;
      if (device_audio) {
        device_audio->restart();
        return;
      }
      std::string why;
      device_audio = DeviceAudio::open(why);
      if (!device_audio) print_line(io.err, "no sound device (" + why + "); the show plays silent");
      if (viewer) viewer->set_audio(device_audio.get());
    });
    if (viewer)
      run.set_on_shown([&](uint64_t number, const VgaFrame& frame) { viewer->on_shown(number, frame); });
  };

  // SIGINT and SIGTERM stop the run in progress through its normal finish, so every capture completes.
  const auto run_with_stop_signals = [](Session& run) {
    const StopSignals stop_signals(run);
    return run.run();
  };
  wire(*session, false);
  int status = run_with_stop_signals(*session);
  // The frames every run showed, in the order they were shown: a restart's list follows the one it ended.
  std::vector<uint64_t> shown_hashes;
  while (viewer) {
    const std::optional<int> step = viewer->take_restart();
    if (!step) break;
    shown_hashes.insert(shown_hashes.end(), session->frame_hashes().begin(), session->frame_hashes().end());
    auto next = std::make_unique<Session>(session->restart_config(*step));
    viewer->set_session(*next);
    session = std::move(next);
    wire(*session, true);
    status = run_with_stop_signals(*session);
  }
  progress.clear();
  std::fputs(console_text.finish().c_str(), io.out);
  std::fflush(io.out);
  int result = status;
  if (viewer) viewer->set_audio(nullptr);
  if (device_audio) device_audio->drain_and_close();
  if (viewer) {
    viewer->hold_exit_screen();
    if (const std::string report = viewer->pacing_report(); !report.empty()) {
      std::fputs(report.c_str(), io.err);
      std::fflush(io.err);
    }
  }
  if (wav) {
    if (const auto failure = wav->finish(session->run_length_ns())) {
      print_line(io.err, "cannot write the sound: " + *failure);
      result = 1;
    }
  }
  viewer.reset();
  if (windowed) quit_video();
  if (options.frame_hashes_path) {
    shown_hashes.insert(shown_hashes.end(), session->frame_hashes().begin(), session->frame_hashes().end());
    for (const uint64_t hash : shown_hashes) frame_hashes << frame_hash_text(hash) << '\n';
    frame_hashes.close();
    if (!frame_hashes) {
      print_line(io.err, options.frame_hashes_path->string() + ": cannot write the frame hashes");
      result = 1;
    }
  }
  if (png_pool) {
    if (const auto failure = png_pool->finish()) {
      print_line(io.err, "cannot write a frame: " + *failure);
      result = 1;
    }
  }
#if ZORVANTE_HOST_VIDEO
  if (video) {
    // A run that never showed a frame leaves no file; one that stopped early leaves what it showed.
    if (!session->started()) {
      video->abandon();
    } else if (const auto failure = video->finish(session->run_length_ns())) {
      print_line(io.err, "cannot write the video: " + *failure);
      result = 1;
    }
  }
#endif
  return result;
}

}  // namespace zorvante
