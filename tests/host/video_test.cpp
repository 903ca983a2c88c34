// The video files of headless runs, read back by FFmpeg's own demuxers and decoders (and the ffmpeg program)
// and compared with the PNG frames and the WAV of the same run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "host/app.h"
#include "host/capture/png_writer.h"
#include "session/session.h"
#include "tests/host/png_test_support.h"
#include "tests/support/read_stream.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::read_png;
using testing::ReadPng;

// What a decoder sees of one stream.
struct StreamInfo {
  std::string codec;
  AVRational time_base{};
  AVRational sample_aspect{};
  int width = 0, height = 0;
  int sample_rate = 0;
  int64_t duration_pts = 0;
};

// One decoded picture as packed RGB, with its time in seconds and its timestamp in the stream's time base.
struct Picture {
  int64_t pts = 0;
  double seconds = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

struct Decoded {
  StreamInfo video, sound;
  uint64_t frames = 0;
  std::vector<int16_t> samples;  // interleaved stereo, for 16-bit sound
  int64_t sample_frames = 0;
  double sound_start_seconds = 0, sound_end_seconds = 0;
};

// Decodes the whole file, calling `on_picture` for every picture in display order.
Decoded decode(const std::filesystem::path& path, const std::function<void(const Picture&)>& on_picture) {
  Decoded d;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return d;
  }
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  const int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  EXPECT_GE(vi, 0);
  EXPECT_GE(ai, 0);
  std::array<AVCodecContext*, 2> codecs{};
  for (const int i : {vi, ai}) {
    if (i < 0) continue;
    const AVStream* st = format->streams[i];
    AVCodecContext*& c = codecs[i == vi ? 0 : 1];
    c = avcodec_alloc_context3(avcodec_find_decoder(st->codecpar->codec_id));
    avcodec_parameters_to_context(c, st->codecpar);
    c->pkt_timebase = st->time_base;
    EXPECT_EQ(avcodec_open2(c, c->codec, nullptr), 0);
    StreamInfo& info = i == vi ? d.video : d.sound;
    info.codec = avcodec_get_name(st->codecpar->codec_id);
    info.time_base = st->time_base;
    info.sample_aspect = av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(st), nullptr);
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    info.sample_rate = st->codecpar->sample_rate;
  }
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool first_sound = true;
  const auto receive = [&](int index) {
    AVCodecContext* c = codecs[index == vi ? 0 : 1];
    const AVStream* st = format->streams[index];
    while (avcodec_receive_frame(c, frame) == 0) {
      const double seconds = double(frame->best_effort_timestamp) * av_q2d(st->time_base);
      if (index == vi) {
        Picture p{.pts = frame->best_effort_timestamp,
                  .seconds = seconds,
                  .width = frame->width,
                  .height = frame->height};
        p.rgb.resize(std::size_t(3 * frame->width * frame->height));
        sws =
            sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        // The colours as the file is tagged, as a player reads them.
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(sws, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1,
                                 0, 1 << 16, 1 << 16);
        uint8_t* dst[1] = {p.rgb.data()};
        const int dst_stride[1] = {3 * frame->width};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
        ++d.frames;
        on_picture(p);
      } else {
        if (first_sound) d.sound_start_seconds = seconds;
        first_sound = false;
        d.sound_end_seconds = seconds + double(frame->nb_samples) / frame->sample_rate;
        d.sample_frames += frame->nb_samples;
        if (frame->format == AV_SAMPLE_FMT_S16) {
          const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
          d.samples.insert(d.samples.end(), s, s + 2 * frame->nb_samples);
        }
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == vi || packet->stream_index == ai) {
      EXPECT_EQ(avcodec_send_packet(codecs[packet->stream_index == vi ? 0 : 1], packet), 0);
      receive(packet->stream_index);
    }
    av_packet_unref(packet);
  }
  for (const int i : {vi, ai}) {
    if (i < 0) continue;
    avcodec_send_packet(codecs[i == vi ? 0 : 1], nullptr);
    receive(i);
  }
  d.video.duration_pts = vi >= 0 ? format->streams[vi]->duration : 0;
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (AVCodecContext*& c : codecs) avcodec_free_context(&c);
  avformat_close_input(&format);
  return d;
}

// The shown frame as RGB, `kx` by `ky` times its size with nearest neighbour.
std::vector<uint8_t> upscaled_rgb(const ReadPng& png, int kx, int ky) {
  const int w = 320 * kx, h = 200 * ky;
  std::vector<uint8_t> rgb(std::size_t(3 * w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto& c = png.palette[png.pixels[std::size_t((y / ky) * 320 + x / kx)]];
      std::copy(c.begin(), c.end(), rgb.begin() + 3 * (std::ptrdiff_t(y) * w + x));
    }
  return rgb;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

std::vector<int16_t> wav_samples(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  std::vector<int16_t> s;
  if (!f) return s;
  std::fseek(f, 44, SEEK_SET);
  for (std::array<int16_t, 4096> block{};;) {
    const std::size_t n = std::fread(block.data(), 2, block.size(), f);
    s.insert(s.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    if (n < block.size()) break;
  }
  std::fclose(f);
  return s;
}

using testing::read_all;

constexpr double k_frame_seconds = 1'796.0 / 125'875.0;

class VideoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-video-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    io_.out = std::tmpfile();
    io_.err = std::tmpfile();
    options_.data = testing::real_data_file();
    options_.headless = true;
    options_.sound_key = k_key_space;  // the card is found: music
    options_.frames_dir = dir_ / "frames";
  }
  void TearDown() override {
    std::fclose(io_.out);
    std::fclose(io_.err);
    std::filesystem::remove_all(dir_);
  }
  int run() { return run_zorvante(options_, io_); }
  std::string err() { return read_all(io_.err); }
  ReadPng frame(uint64_t n) {
    auto png = read_png(dir_ / "frames" / frame_file_name(n));
    EXPECT_TRUE(png) << n;
    return png.value_or(ReadPng{});
  }
  std::size_t shown_frames() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "frames")) ++n;
    return n;
  }
  // Nothing but the frames directory and `keep`: no temporary file is left.
  void expect_only(const std::vector<std::string>& keep) {
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name == "frames") continue;
      EXPECT_NE(std::find(keep.begin(), keep.end(), name), keep.end()) << name << " was left";
    }
  }

  std::filesystem::path dir_;
  Options options_;
  HostIo io_;
};

TEST_F(VideoRun, TheMkvHoldsEveryFrameAndEverySampleExactlyAtTheRefreshTimes) {
  options_.video_path = dir_ / "show.mkv";
  options_.wav_path = dir_ / "show.wav";
  options_.wav_rate_hz = std::nullopt;  // the chip's rate for both
  options_.wav_rate_given = true;
  options_.esc_at_frame = 300;
  ASSERT_EQ(run(), 0) << err();
  expect_only({"show.mkv", "show.wav"});
  const std::size_t shown = shown_frames();
  uint64_t n = 0;
  std::size_t differing = 0;
  const Decoded d = decode(dir_ / "show.mkv", [&](const Picture& p) {
    const ReadPng png = frame(n);
    std::vector<uint8_t> expected(png.pixels.size() * 3);
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
      std::copy(png.palette[png.pixels[i]].begin(), png.palette[png.pixels[i]].end(),
                expected.begin() + std::ptrdiff_t(3 * i));
    if (p.rgb != expected) ++differing;
    // Matroska keeps milliseconds: each frame is rounded once, never by a running sum.
    EXPECT_NEAR(p.seconds, double(n) * k_frame_seconds, 0.0005 + 1e-9) << "frame " << n;
    ++n;
  });
  EXPECT_EQ(d.video.codec, "ffv1");
  EXPECT_EQ(d.video.width, 320);
  EXPECT_EQ(d.video.height, 200);
  EXPECT_EQ(av_cmp_q(d.video.sample_aspect, AVRational{5, 6}), 0);
  EXPECT_EQ(d.frames, shown);
  EXPECT_GT(shown, 290u);
  EXPECT_EQ(differing, 0u);

  EXPECT_EQ(d.sound.codec, "flac");
  const std::vector<int16_t> wav = wav_samples(dir_ / "show.wav");
  EXPECT_EQ(d.samples.size(), wav.size());
  EXPECT_TRUE(d.samples == wav) << "the FLAC differs from the WAV";
  EXPECT_NEAR(d.sound_start_seconds, 0, 1e-9);
  EXPECT_NEAR(double(d.sample_frames) / d.sound.sample_rate, double(shown) * k_frame_seconds,
              k_frame_seconds);
}

TEST_F(VideoRun, AStartAtALaterStepHoldsTheFramesAndSoundOfTheWholeRunFromThere) {
  options_.frames_dir = std::nullopt;
  options_.esc_at_frame = 700;  // the title's 606 frames, then a hundred of the sweep
  options_.video_path = dir_ / "whole.mkv";
  ASSERT_EQ(run(), 0) << err();
  std::vector<std::vector<uint8_t>> whole_pictures;
  const Decoded whole =
      decode(dir_ / "whole.mkv", [&](const Picture& p) { whole_pictures.push_back(p.rgb); });

  options_.start_at = {3, 0};  // the sweep: the title runs unseen, its sound through the resampler too
  options_.video_path = dir_ / "part.mkv";
  ASSERT_EQ(run(), 0) << err();
  std::vector<std::vector<uint8_t>> part_pictures;
  const Decoded part = decode(dir_ / "part.mkv", [&](const Picture& p) { part_pictures.push_back(p.rgb); });

  ASSERT_GT(part_pictures.size(), 50u);
  ASSERT_LT(part_pictures.size(), whole_pictures.size());
  const std::size_t offset = whole_pictures.size() - part_pictures.size();
  for (std::size_t i = 0; i < part_pictures.size(); ++i)
    ASSERT_TRUE(part_pictures[i] == whole_pictures[offset + i]) << "picture " << i << " of the part";
  ASSERT_GT(part.samples.size(), 0u);
  ASSERT_LT(part.samples.size(), whole.samples.size());
  EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(),
                         whole.samples.end() - std::ptrdiff_t(part.samples.size())))
      << "the part's sound is not the end of the whole run's";
  EXPECT_NEAR(double(part.sample_frames) / part.sound.sample_rate,
              double(part_pictures.size()) * k_frame_seconds, k_frame_seconds);
}

TEST_F(VideoRun, TheMp4IsSharpUpscaledH264AtExactFrameTimesWithAacFromFrameZero) {
  options_.video_path = dir_ / "show.mp4";
  options_.esc_at_frame = 150;
  ASSERT_EQ(run(), 0) << err();
  expect_only({"show.mp4"});
  const std::size_t shown = shown_frames();
  uint64_t n = 0;
  double worst = 99, sum = 0;
  const Decoded d = decode(dir_ / "show.mp4", [&](const Picture& p) {
    EXPECT_EQ(p.pts, int64_t(n) * 1'796) << "frame " << n;
    const double q = psnr(p.rgb, upscaled_rgb(frame(n), 5, 6));
    worst = std::min(worst, q);
    sum += q;
    ++n;
  });
  EXPECT_EQ(d.video.codec, "h264");
  EXPECT_EQ(d.video.width, 1600);
  EXPECT_EQ(d.video.height, 1200);
  EXPECT_EQ(av_cmp_q(d.video.sample_aspect, AVRational{1, 1}), 0);  // square pixels: 4:3 on screen
  EXPECT_EQ(d.video.time_base.den, 125'875);
  EXPECT_EQ(d.frames, shown);
  // No codec damage worth seeing (4:2:0 chroma at colour edges included).
  EXPECT_GT(sum / double(std::max<uint64_t>(n, 1)), 45.0);
  EXPECT_GT(worst, 40.0);

  EXPECT_EQ(d.sound.codec, "aac");
  EXPECT_EQ(d.sound.sample_rate, 48'000);
  EXPECT_NEAR(d.sound_start_seconds, 0, 0.001) << "the encoder's priming is cut by the edit list";
  EXPECT_NEAR(d.sound_end_seconds, double(shown) * k_frame_seconds, k_frame_seconds + 0.022);
}

TEST_F(VideoRun, AConstantRateShowsTheFrameOnScreenAtEachInstant) {
  options_.video_path = dir_ / "show.mp4";
  options_.video_rate_hz = 60;
  options_.video_width = 640;
  options_.video_height = 400;
  options_.esc_at_frame = 120;
  ASSERT_EQ(run(), 0) << err();
  const std::size_t shown = shown_frames();
  std::vector<ReadPng> frames;
  std::vector<std::vector<uint8_t>> upscaled;
  for (std::size_t i = 0; i < shown; ++i) upscaled.push_back(upscaled_rgb(frame(i), 2, 2));
  uint64_t j = 0;
  std::size_t wrong = 0;
  const Decoded d = decode(dir_ / "show.mp4", [&](const Picture& p) {
    // On screen at j / 60 s: frame n with n * 1,796 / 125,875 <= j / 60 < (n + 1) * 1,796 / 125,875.
    const std::size_t n = std::size_t(j * 125'875 / (60 * 1'796));
    EXPECT_NEAR(p.seconds, double(j) / 60, 1e-6);
    double best = -1;
    for (std::size_t m = n > 0 ? n - 1 : 0; m <= std::min(n + 1, shown - 1); ++m)
      best = std::max(best, psnr(p.rgb, upscaled[m]));
    // The expected frame matches best (where neighbours differ) and well.
    if (n >= shown || psnr(p.rgb, upscaled[n]) < best - 1e-9 || best < 35) ++wrong;
    ++j;
  });
  EXPECT_EQ(d.video.width, 640);
  EXPECT_EQ(d.video.height, 400);
  EXPECT_EQ(av_cmp_q(d.video.sample_aspect, AVRational{5, 6}), 0);  // 640x400 is shown 4:3
  // As long as the shown frames last, in 1/60 s steps.
  EXPECT_EQ(d.frames, uint64_t(std::ceil(double(shown) * k_frame_seconds * 60 - 1e-9)));
  EXPECT_EQ(wrong, 0u);
}

TEST_F(VideoRun, AStandardPlayerDecodesBothFilesWithoutAComplaint) {
  for (const char* name : {"show.mkv", "show.mp4"}) {
    options_.video_path = dir_ / name;
    options_.esc_at_frame = 100;
    options_.frames_dir.reset();
    ASSERT_EQ(run(), 0) << err();
    const std::filesystem::path log = dir_ / "ffmpeg.log";
    const std::string command = "ffmpeg -nostdin -v error -i '" + options_.video_path->string() +
                                "' -f null - 2>'" + log.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    EXPECT_EQ(std::filesystem::file_size(log), 0u) << name;
  }
}

TEST_F(VideoRun, FilesThatCannotBeWrittenAreOneLineStatusOneAndLeaveNothing) {
  struct Case {
    std::filesystem::path path;
    std::string_view says;
  };
  std::filesystem::create_directories(dir_ / "a.mkv");
  // A device is written in place (no temporary name): a disk that is full from the first byte.
  std::filesystem::create_symlink("/dev/full", dir_ / "full.mkv");
  const Case cases[] = {
      {dir_ / "show.avi", "use .mkv"},
      {dir_ / "show", "no file type"},
      {dir_ / "missing" / "show.mkv", "No such file or directory"},
      {dir_ / "a.mkv", "is a directory"},
      {dir_ / "full.mkv", "No space left on device"},
  };
  for (const Case& c : cases) {
    options_.video_path = c.path;
    options_.esc_at_frame = 60;
    std::fclose(io_.err);
    io_.err = std::tmpfile();
    EXPECT_EQ(run(), 1) << c.path;
    const std::string e = err();
    EXPECT_EQ(e.rfind("zorvante: ", 0), 0u) << e;
    EXPECT_NE(e.find(c.path.string()), std::string::npos) << e;
    EXPECT_NE(e.find(c.says), std::string::npos) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    std::filesystem::remove_all(dir_ / "frames");
    expect_only({"a.mkv", "full.mkv"});
  }
}

TEST_F(VideoRun, AFileThatFillsTheDiskMidwayEndsTheRunAndLeavesNothing) {
  for (const char* name : {"show.mkv", "show.mp4"}) {
    options_.video_path = dir_ / name;
    options_.frames_dir.reset();
    const auto run_on_a_full_disk = [&] {
      // Writes past 1 MB fail as on a full disk (EFBIG instead of the signal).
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = 1 << 20;
      setrlimit(RLIMIT_FSIZE, &limit);
      const int status = run();
      std::fputs(err().c_str(), stderr);
      const bool left = std::filesystem::exists(*options_.video_path) ||
                        std::filesystem::exists(options_.video_path->string() + ".part");
      std::exit(status == 1 && !left ? 42 : 43);
    };
    EXPECT_EXIT(run_on_a_full_disk(), ::testing::ExitedWithCode(42),
                "cannot write the video: .*File too large");
  }
}

TEST_F(VideoRun, AnInterruptedRunLeavesAPlayableFileOfWhatWasShown) {
  options_.video_path = dir_ / "show.mkv";
  const std::filesystem::path part = dir_ / "show.mkv.part";
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    // Once the file is under way, as a user's ^C.
    std::error_code ec;
    const auto size = [&] {
      const auto bytes = std::filesystem::file_size(part, ec);
      return ec ? 0 : bytes;
    };
    while (!done && size() < 200'000) std::this_thread::yield();
    // Twice, as timeout(1) does (to the process, then to its group): the second must not cut the file short.
    if (!done) kill(getpid(), SIGINT);
    if (!done) kill(getpid(), SIGINT);
  });
  const int status = run();
  done = true;
  interrupter.join();
  EXPECT_EQ(status, k_status_interrupted) << err();
  expect_only({"show.mkv"});
  const std::size_t shown = shown_frames();
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, 7'000u);
  const Decoded d = decode(dir_ / "show.mkv", [](const Picture&) {});
  EXPECT_EQ(d.frames, shown);
  EXPECT_NEAR(double(d.sample_frames) / d.sound.sample_rate, double(shown) * k_frame_seconds,
              k_frame_seconds);
}

}  // namespace
}  // namespace zorvante
