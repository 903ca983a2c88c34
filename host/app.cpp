#include "host/app.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "frame/program.h"
#include "frame/program_file.h"
#include "session/cp437.h"
#include "session/frame_script.h"
#include "host/keys.h"
#include "host/png_writer.h"
#if ZORVANTE_HOST_AUDIO
#include "host/sound.h"
#endif
#include "host/window.h"
#include "platform/machine.h"

namespace zorvante {

namespace {

// The DOS name the program opens its own file by.
constexpr const char* k_dos_file_name = "ZORVANTE.EXE";

void print_line(std::FILE* f, const std::string& line) {
  std::fprintf(f, "zorvante: %s\n", line.c_str());
  std::fflush(f);
}

unsigned png_threads() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
}

}  // namespace

int run_zorvante(const Options& options, const HostIo& io) {
  if (const auto problem = check_program_file(options.data)) {
    print_line(io.err, *problem);
    return 1;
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

  Machine machine(MachineConfig{.gus_base = options.gus_base});
  machine.dos().map_file(k_dos_file_name, options.data);
  Program program(machine);

#if ZORVANTE_HOST_AUDIO
  // A card-less machine records silence at the card's usual 44.1 kHz.
  constexpr int k_rate_without_card_hz = 44'100;
  std::unique_ptr<WavCapture> wav;
  if (options.wav_path) {
    wav = std::make_unique<WavCapture>(
        *options.wav_path, options.wav_rate_hz,
        machine.gf1() ? machine.gf1()->output_rate_hz() : k_rate_without_card_hz);
    if (wav->open_error()) {
      print_line(io.err, *wav->open_error());
      return 1;
    }
  }
  std::unique_ptr<DeviceAudio> device_audio;
#else
  if (options.wav_path) {
    print_line(io.err, "this build has no WAV writer; --wav is not available");
    return 1;
  }
#endif
  int64_t first_frame_ns = 0;

  // The DOS console on the terminal, code page 437 as UTF-8.
  ConsoleText console_text;
  machine.console().set_output([&](uint8_t c) {
    const std::string s = console_text.put(c);
    std::fwrite(s.data(), 1, s.size(), io.out);
    if (c == '\n') std::fflush(io.out);
  });

  // The prompt's key: typed by --sound, or read from the terminal or standard input.
  KeyInput key_input(io.in_fd);
  if (options.sound_key) {
    machine.bios().type_key(*options.sound_key);
  } else {
    machine.bios().set_key_source([&]() -> uint16_t {
      std::fflush(io.out);
      if (const std::optional<uint16_t> key = key_input.next_key()) return *key;
      std::fputs(console_text.finish().c_str(), io.out);
      std::fputc('\n', io.out);
      std::fflush(io.out);
      print_line(io.err,
                 "the sound-setup question got no answer: the input ended (answer it with --sound=silent, "
                 "--sound=auto or --sound=2X0)");
      throw ProgramTerminated{1};
    });
  }

  FrameCounter counter;
  KeyScript script;
  std::unique_ptr<Window> window;
  FramePacer pacer;
  machine.set_on_frame([&](const VgaFrame& frame) {
    const std::optional<uint64_t> number = counter.count(frame);
    if (number == 0u) {
      first_frame_ns = frame.time_ns;
#if ZORVANTE_HOST_AUDIO
      // Sound from the first frame on, so sample k lies k / rate after frame 0 in the file and the device.
      machine.flush();
      if (windowed && machine.gf1()) {
        std::string why;
        device_audio = DeviceAudio::open(why);
        if (!device_audio) print_line(io.err, "no sound device (" + why + "); the show plays silent");
      }
      if (machine.gf1() && (wav || device_audio))
        machine.gf1()->set_sink([&](std::span<const int16_t> stereo, int rate_hz) {
          if (wav) wav->on_samples(stereo, rate_hz);
          if (device_audio) device_audio->on_samples(stereo, rate_hz);
        });
#endif
    }
    if (number) {
      if (options.esc_at_frame && *number == *options.esc_at_frame) script.press_esc(frame.number);
      if (png_pool) png_pool->submit(*number, frame);
    }
    if (windowed && number) {
      if (!window) {
        try {
          window = std::make_unique<Window>(options.scale, options.fullscreen);
        } catch (const std::runtime_error& e) {
          print_line(io.err,
                     std::string(e.what()) + "; run with --headless, with --frames DIR to keep the pictures");
          throw ProgramTerminated{1};
        }
      }
      const WindowEvents events = window->poll();
      if (events.esc_down) script.key_down(frame.number, Keyboard::k_esc_make);
      if (events.esc_up) script.key_up(frame.number, Keyboard::k_esc_make);
      if (events.close) script.press_esc(frame.number);
    }
    script.on_refresh(frame.number, machine.keyboard());
    if (window && number) {
#if ZORVANTE_HOST_AUDIO
      const bool show = device_audio ? device_audio->pace() : pacer.pace(frame.time_ns);
#else
      const bool show = pacer.pace(frame.time_ns);
#endif
      if (show) window->present(frame);
    }
  });

  const int status = run_show(program);
  machine.flush();
  std::fputs(console_text.finish().c_str(), io.out);
  std::fflush(io.out);
  int result = status;
#if ZORVANTE_HOST_AUDIO
  if (machine.gf1()) machine.gf1()->set_sink(nullptr);
  if (device_audio) device_audio->drain_and_close();
  if (wav) {
    const int64_t run_ns = counter.started() ? machine.now_ns() - first_frame_ns : 0;
    if (const auto failure = wav->finish(run_ns)) {
      print_line(io.err, "cannot write the sound: " + *failure);
      result = 1;
    }
  }
#endif
  window.reset();
  if (windowed) quit_video();
  if (png_pool) {
    if (const auto failure = png_pool->finish()) {
      print_line(io.err, "cannot write a frame: " + *failure);
      result = 1;
    }
  }
  return result;
}

}  // namespace zorvante
