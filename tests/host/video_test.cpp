// The video files of headless runs, read back by FFmpeg's own demuxers and decoders (and the ffmpeg program)
// and compared with the PNG frames and the WAV of the same run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "host/app.h"
#include "host/capture/png_writer.h"
#include "host/capture/video_writer.h"
#include "session/session.h"
#include "session/show_step_names.h"
#include "tests/support/png_read.h"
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
  // The shape of one pixel: 5:6 makes 320x200 appear as 4:3.
  AVRational sample_aspect{};
  int width = 0, height = 0;
  int sample_rate = 0;
  // Counted in units of time_base, and filled in for the video only.
  int64_t duration_pts = 0;
};

// One decoded picture as packed RGB, with its time in seconds and its timestamp in the stream's time base.
struct Picture {
  int64_t pts = 0;
  double seconds = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// What decode gathers over the whole file; the pictures themselves go to the callback and are not
// kept.
struct Decoded {
  StreamInfo video, sound;
  uint64_t frames = 0;
  std::vector<int16_t> samples;  // interleaved stereo, for 16-bit sound
  // Counts one for each instant, whatever the number of channels, so for 16-bit stereo it is half
  // of samples.size().
  int64_t sample_frames = 0;
  double sound_start_seconds = 0, sound_end_seconds = 0;
};

// Decodes the whole file, calling `on_picture` for every picture in display order.
Decoded decode(const std::filesystem::path& path, const std::function<void(const Picture&)>& on_picture) {
  Decoded d;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    // A non-fatal failure, as gtest's fatal assertions cannot be used in a function that returns a
    // value. The caller gets an empty result with 0 frames.
    ADD_FAILURE() << "cannot open " << path;
    return d;
  }
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  const int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  EXPECT_GE(vi, 0);
  EXPECT_GE(ai, 0);
  // Slot 0 is the video and slot 1 the sound. A stream that was not found leaves its slot null,
  // and freeing that at the end does nothing.
  std::array<AVCodecContext*, 2> codecs{};
  for (const int i : {vi, ai}) {
    if (i < 0) continue;
    const AVStream* st = format->streams[i];
    AVCodecContext*& c = codecs[i == vi ? 0 : 1];
    c = avcodec_alloc_context3(avcodec_find_decoder(st->codecpar->codec_id));
    avcodec_parameters_to_context(c, st->codecpar);
    // The decoder needs this to move timestamps when it drops samples at the start, such as the
    // priming of AAC.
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
  // Takes out everything the decoder has ready. One packet may give no frame, one or several, so
  // this loops until the decoder wants more input or is at its end.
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
        // Rows are packed without padding, to match the stride of 3 * width below; this lets tests
        // compare whole vectors.
        p.rgb.resize(std::size_t(3 * frame->width * frame->height));
        // The converter is reused while size and format stay the same. Source and target sizes are
        // equal, so only the pixel format changes.
        sws =
            sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        // The colours as the file is tagged, as a player reads them.
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int* coefficients = sws_getCoefficients(space);
        // The output is full-range RGB. The last three numbers leave the picture as it is:
        // brightness 0, and contrast and saturation 1.0 in 16.16 fixed point.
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
        // Overwritten by each sound frame, so it ends as the time at which the last one stops
        // playing.
        d.sound_end_seconds = seconds + double(frame->nb_samples) / frame->sample_rate;
        d.sample_frames += frame->nb_samples;
        // FLAC's 16-bit sound arrives interleaved in one plane, two values for each instant. AAC
        // decodes to another format, so samples stays empty for an .mp4 while sample_frames still
        // counts.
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
      // Each packet is followed at once by draining the decoder, so its input is never full and
      // sending has to succeed.
      EXPECT_EQ(avcodec_send_packet(codecs[packet->stream_index == vi ? 0 : 1], packet), 0);
      receive(packet->stream_index);
    }
    av_packet_unref(packet);
  }
  for (const int i : {vi, ai}) {
    if (i < 0) continue;
    // A null packet tells the decoder that the input has ended. Decoders may hold back pictures to
    // reorder them; without this the last ones would be missing from the count.
    avcodec_send_packet(codecs[i == vi ? 0 : 1], nullptr);
    receive(i);
  }
  // Has to be read before the file is closed, which frees the streams.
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
      // Integer division finds the source pixel: with kx = 5, columns 5 to 9 all show pixel 1.
      const auto& c = png.palette[png.pixels[std::size_t((y / ky) * 320 + x / kx)]];
      std::copy(c.begin(), c.end(), rgb.begin() + 3 * (std::ptrdiff_t(y) * w + x));
    }
  return rgb;
}

// Likeness of two pictures in decibels, higher being closer: a mean squared error of 1 gives about
// 48. Both vectors must have the same length.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Equal pictures would divide by zero. A finite 99 stands in, so that averages and minimums
  // still work.
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

std::vector<int16_t> wav_samples(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  std::vector<int16_t> s;
  if (!f) return s;
  // Skips the 44-byte header of a plain PCM WAV; what follows is read as 16-bit samples up to the
  // end of the file.
  std::fseek(f, 44, SEEK_SET);
  for (std::array<int16_t, 4096> block{};;) {
    const std::size_t n = std::fread(block.data(), 2, block.size(), f);
    s.insert(s.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    // A short block marks the end. A file that fills its last block exactly ends with one more
    // read of 0 samples.
    if (n < block.size()) break;
  }
  std::fclose(f);
  return s;
}

using testing::read_all;

// 1,796 ticks of a clock of 125,875 a second: about 14.27 ms, or 70.09 frames a second.
constexpr double k_frame_seconds = 1'796.0 / 125'875.0;

// What ffprobe says of a file (-show_chapters -show_format -show_streams), as its flat keys
// ("chapters.chapter.0.start_time", "format.tags.title") in lower case, and the values without quotes.
std::map<std::string, std::string> ffprobe(const std::filesystem::path& path) {
  std::map<std::string, std::string> keys;
  const std::string command =
      "ffprobe -v error -show_chapters -show_format -show_streams -of flat '" + path.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return keys;
  std::string text;
  for (std::array<char, 4096> block{};;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), pipe);
    text.append(block.data(), n);
    if (n < block.size()) break;
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    keys[key] = value;
  }
  return keys;
}

// A chapter as ffprobe lists it: the title and the start and end in seconds, exact from its time base.
struct ProbedChapter {
  std::string title;
  double start = 0, end = 0;
  double unit = 0;  // one tick of its time base
};
std::vector<ProbedChapter> probed_chapters(const std::map<std::string, std::string>& keys) {
  std::vector<ProbedChapter> chapters;
  for (int i = 0;; ++i) {
    const std::string prefix = "chapters.chapter." + std::to_string(i) + ".";
    if (!keys.count(prefix + "start")) break;
    const std::string tb = keys.at(prefix + "time_base");
    const double num = std::stod(tb.substr(0, tb.find('/'))), den = std::stod(tb.substr(tb.find('/') + 1));
    const auto title = keys.find(prefix + "tags.title");
    chapters.push_back({title == keys.end() ? "" : title->second,
                        std::stod(keys.at(prefix + "start")) * num / den,
                        std::stod(keys.at(prefix + "end")) * num / den, num / den});
  }
  return chapters;
}

// Where the run's steps begin, as the session counts them: a run of the same show without a front end.
struct StepStarts {
  std::array<std::optional<uint64_t>, k_last_step + 2> first_frame{};  // by step number
  uint64_t end_frame = 0;
};
StepStarts step_starts(const Options& options) {
  Session session(SessionConfig{.data = *options.data,
                                .sound_key = options.sound_key,
                                .esc_at_frame = options.esc_at_frame,
                                .start_at_step = options.start_at.step,
                                .start_at_frame = options.start_at.frame});
  EXPECT_EQ(session.run(), 0);
  StepStarts starts;
  for (int step = 1; step <= k_last_step; ++step)
    starts.first_frame[std::size_t(step)] = session.step_first_frame(step);
  starts.end_frame = session.end_frame().value_or(0);
  return starts;
}

// Runs the whole program inside the test process. A test adjusts options_, calls run(), then
// compares the video with the PNG frames of the same run. options_ keeps its values between runs,
// so a test that runs twice changes only what differs.
class VideoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorvante-video-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an earlier process with the same number would upset the counts of frames and
    // leftovers.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The program's output goes to temporary files, so that err() can read back its messages.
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
  // One file for each shown frame, which makes this the expected picture count. It needs a run
  // that wrote frames: with frames_dir unset there is no directory to walk.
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
  // Pictures come in display order, so the nth one is compared with PNG number n.
  uint64_t n = 0;
  std::size_t differing = 0;
  const Decoded d = decode(dir_ / "show.mkv", [&](const Picture& p) {
    const ReadPng png = frame(n);
    std::vector<uint8_t> expected(png.pixels.size() * 3);
    for (std::size_t i = 0; i < png.pixels.size(); ++i)
      std::copy(png.palette[png.pixels[i]].begin(), png.palette[png.pixels[i]].end(),
                expected.begin() + std::ptrdiff_t(3 * i));
    // Differences are counted and checked once at the end, which avoids a failure message for each
    // picture.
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
  // The sound may differ from the pictures' total length by at most one frame.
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
  options_.video_rate_given = true;  // native: every shown frame at its own time
  options_.video_rate_hz = std::nullopt;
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
  options_.video_path = dir_ / "show.mp4";  // 60 frames a second unless asked otherwise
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

TEST_F(VideoRun, BothFilesHaveAChapterForEachStepWithFramesOfItsOwnAndTheShowsTags) {
  struct Case {
    std::string file;
    StartAt start_at;
    uint64_t esc_at_frame;
    std::string_view first_chapter;
  };
  // From the start: the startup's one frame, then the title and the steps after it to the captions. From the
  // change of music, which shows no frame of its own: the tunnel and the steps after it. From a frame inside
  // the moon phases: they, from the file's first frame, and the steps after them.
  const Case cases[] = {
      {"show.mkv", {1, 0}, 1'500, "startup"},     {"show.mp4", {1, 0}, 1'500, "startup"},
      {"later.mkv", {10, 0}, 4'800, "tunnel"},    {"later.mp4", {10, 0}, 4'800, "tunnel"},
      {"inside.mkv", {1, 3'000}, 4'000, "greys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    options_.frames_dir.reset();
    options_.video_path = dir_ / c.file;
    options_.chapters_path = dir_ / (c.file + ".txt");
    options_.start_at = c.start_at;
    options_.esc_at_frame = c.esc_at_frame;
    options_.video_width = 640;  // a small .mp4: the chapters are the point here
    options_.video_height = 400;
    ASSERT_EQ(run(), 0) << err();

    // The file begins at the start's step or frame, whichever comes later; the step on screen there begins
    // at the file's first frame, and each later step whose first frame is not the next step's too at that.
    const StepStarts starts = step_starts(options_);
    ASSERT_TRUE(starts.first_frame[std::size_t(c.start_at.step)]);
    const uint64_t first = std::max(*starts.first_frame[std::size_t(c.start_at.step)], c.start_at.frame);
    std::vector<std::pair<std::string, uint64_t>> expected;
    for (int step = c.start_at.step; step <= k_last_step && starts.first_frame[std::size_t(step)]; ++step) {
      const uint64_t begins = *starts.first_frame[std::size_t(step)];
      const auto next = starts.first_frame[std::size_t(step) + 1];
      if (next && *next <= first) continue;  // over before the file begins
      if (!next || *next != begins)
        expected.emplace_back(show_step_name(step), begins > first ? begins - first : 0);
    }
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(expected.front().first, c.first_chapter);

    const auto keys = ffprobe(*options_.video_path);
    const std::vector<ProbedChapter> chapters = probed_chapters(keys);
    ASSERT_EQ(chapters.size(), expected.size());
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_EQ(chapters[i].title, expected[i].first) << i;
      // At the exact time of the step's first frame, to the container's own precision.
      EXPECT_NEAR(chapters[i].start, double(expected[i].second) * k_frame_seconds,
                  chapters[i].unit / 2 + 1e-9)
          << chapters[i].title;
      const double end = i + 1 < chapters.size() ? chapters[i + 1].start
                                                 : double(starts.end_frame - first) * k_frame_seconds;
      EXPECT_NEAR(chapters[i].end, end, chapters[i].unit / 2 + 1e-9) << chapters[i].title;
    }

    EXPECT_EQ(keys.at("format.tags.title"), "Zorvante");
    EXPECT_EQ(keys.at("format.tags.artist"), "The Zorvante Developers");
    const std::string date = keys.at("format.tags.date");
    EXPECT_TRUE(date.size() == 10 && date[4] == '-' && date[7] == '-') << date;
    EXPECT_NE(keys.at("format.tags.description").find("re-creation of a 1990s DOS demo"), std::string::npos);
    std::string version = version_text();
    version.pop_back();  // its newline
    EXPECT_EQ(keys.at("format.tags.encoder"), version);

    // The text for uploads: the same chapters, each at its start in whole seconds.
    std::ifstream text(*options_.chapters_path);
    std::size_t line_count = 0;
    for (std::string line; std::getline(text, line); ++line_count) {
      ASSERT_LT(line_count, chapters.size()) << line;
      const auto seconds = int64_t(std::floor(chapters[line_count].start + 1e-9));
      const std::string clock =
          std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
      EXPECT_EQ(line, clock + " " + chapters[line_count].title);
    }
    EXPECT_EQ(line_count, chapters.size());
  }
  expect_only({"show.mkv", "show.mp4", "later.mkv", "later.mp4", "inside.mkv", "show.mkv.txt", "show.mp4.txt",
               "later.mkv.txt", "later.mp4.txt", "inside.mkv.txt"});
}

TEST(ChapterList, StartsInWholeSecondsRoundedDownAsVideoSitesTakeThem) {
  struct Case {
    int64_t start;  // refreshes of 1,796 / 125,875 s
    std::string_view line;
  };
  const Case cases[] = {
      {0, "0:00 a"},          {70, "0:00 a"},  // 0.9988 s
      {71, "0:01 a"},                          // 1.0130 s
      {4'205, "0:59 a"},                       // 59.997 s
      {4'206, "1:00 a"},                       // 60.012 s
      {42'051, "9:59 a"},                      // 599.989 s
      {42'052, "10:00 a"},                     // 600.003 s
      {252'310, "59:59 a"},                    // 3,599.99 s
      {252'311, "1:00:00 a"},                  // 3,600.004 s
      {256'602, "1:01:01 a"},                  // 3,661.2 s
  };
  for (const Case& c : cases) {
    const VideoChapter chapter{.title = "a", .start = c.start};
    EXPECT_EQ(chapter_list_text(std::span(&chapter, 1)), std::string(c.line) + "\n") << c.start;
  }
  const std::vector<VideoChapter> two = {{"title", 0}, {"sweep", 606}};
  EXPECT_EQ(chapter_list_text(two), "0:00 title\n0:08 sweep\n");
}

TEST_F(VideoRun, TheSameRunGivesTheSameMkvByteForByte) {
  options_.frames_dir.reset();
  options_.esc_at_frame = 400;
  std::vector<std::string> files;
  for (const char* name : {"first.mkv", "second.mkv"}) {
    options_.video_path = dir_ / name;
    ASSERT_EQ(run(), 0) << err();
    std::ifstream in(*options_.video_path, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(files[0].size(), 100'000u);
  EXPECT_EQ(files[0].size(), files[1].size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < std::min(files[0].size(), files[1].size()); ++i)
    differing += files[0][i] != files[1][i];
  EXPECT_EQ(differing, 0u) << "bytes differ between two runs of the same show";
}

TEST_F(VideoRun, CrfZeroDecodesToExactlyTheUpscaledColours) {
  options_.video_path = dir_ / "lossless.mp4";
  options_.video_crf = 0;
  options_.video_rate_given = true;  // every shown frame, so each picture is one frame's
  options_.video_rate_hz = std::nullopt;
  options_.esc_at_frame = 60;
  ASSERT_EQ(run(), 0) << err();
  const std::size_t shown = shown_frames();
  uint64_t n = 0;
  std::size_t differing = 0;
  const Decoded d = decode(dir_ / "lossless.mp4", [&](const Picture& p) {
    if (p.rgb != upscaled_rgb(frame(n), 5, 6)) ++differing;
    ++n;
  });
  EXPECT_EQ(d.video.width, 1600);
  EXPECT_EQ(d.video.height, 1200);
  EXPECT_EQ(d.frames, shown);
  EXPECT_EQ(differing, 0u) << "of " << shown << " pictures";
  const auto keys = ffprobe(dir_ / "lossless.mp4");
  EXPECT_EQ(keys.at("streams.stream.0.profile"), "High 4:4:4 Predictive");
  EXPECT_EQ(keys.at("streams.stream.0.pix_fmt"), "gbrp");
}

TEST(H264Level, TheLowestLevelWhoseFrameSizeAndMacroblockRateTakeThePicture) {
  struct Case {
    int width, height;
    int64_t rate_num, rate_den;
    int level;
  };
  // Macroblocks a frame and a second against the levels' limits: 3.1 takes 3,600 and 108,000, 4.2 8,704 and
  // 522,240, 5.0 22,080 and 589,824, 5.2 36,864 and 2,073,600, 6.0 139,264 and 4,177,920.
  const Case cases[] = {
      {320, 200, 60, 1, 21},             // 260 a frame (20 x 13), 15,600 a second
      {640, 400, 60, 1, 31},             // 1,000, 60,000
      {640, 400, 125'875, 1'796, 31},    // 70,086
      {1600, 1200, 60, 1, 42},           // 7,500, 450,000
      {1600, 1200, 125'875, 1'796, 50},  // 525,640: past 4.2
      {3200, 2400, 60, 1, 52},           // 30,000, 1,800,000
      {3200, 2400, 125'875, 1'796, 60},  // 2,102,560: past 5.2
      {5120, 3200, 60, 1, 60},           // 64,000, 3,840,000
      {5120, 3200, 125'875, 1'796, 61},  // 4,485,523: past 6.0
      {1920, 1080, 30, 1, 40},           // 8,160, 244,800
      {1920, 1088, 30, 1, 40},
      {320, 6400, 1, 1, 50},  // 8,000 a frame fit 4.2, but 400 rows are more than sqrt(8 x 8,704)
  };
  for (const Case& c : cases)
    EXPECT_EQ(h264_level(c.width, c.height, c.rate_num, c.rate_den), c.level)
        << c.width << "x" << c.height << " at " << c.rate_num << "/" << c.rate_den;
}

TEST_F(VideoRun, TheMp4Is60FramesASecondByDefaultAtTheLevelItNeedsAndTheMkvStaysNative) {
  struct Case {
    std::string file;
    bool native;  // --video-rate=native, else the file's default
    int width, height;
    double fps;
    std::string level;
  };
  const Case cases[] = {
      {"default.mp4", false, 1600, 1200, 60, "42"},
      {"native.mp4", true, 1600, 1200, 125'875.0 / 1'796, "50"},
      {"small.mp4", false, 640, 400, 60, "31"},
      {"master.mkv", false, 1600, 1200, 125'875.0 / 1'796, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    options_ = Options{.data = options_.data, .sound_key = options_.sound_key, .headless = true};
    options_.video_path = dir_ / c.file;
    options_.esc_at_frame = 30;
    options_.video_rate_given = c.native;
    options_.video_width = c.width;
    options_.video_height = c.height;
    ASSERT_EQ(run(), 0) << err();
    const auto keys = ffprobe(*options_.video_path);
    // Matroska keeps a frame's length in whole nanoseconds, so its rate is read back near 70.086.
    const std::string rate = keys.at("streams.stream.0.r_frame_rate");
    const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(fps, c.fps, 0.001) << rate;
    if (!c.level.empty()) {
      EXPECT_EQ(keys.at("streams.stream.0.level"), c.level);
    }
  }
}

TEST_F(VideoRun, AStandardPlayerDecodesBothFilesWithoutAComplaint) {
  for (const char* name : {"show.mkv", "show.mp4"}) {
    options_.video_path = dir_ / name;
    options_.esc_at_frame = 100;
    options_.frames_dir.reset();
    ASSERT_EQ(run(), 0) << err();
    const std::filesystem::path log = dir_ / "ffmpeg.log";
    // Decodes everything and throws the result away, printing errors alone, which the shell sends
    // to the log. The ffmpeg program must be on the PATH.
    const std::string command = "ffmpeg -nostdin -v error -i '" + options_.video_path->string() +
                                "' -f null - 2>'" + log.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    // The exit status is not enough: ffmpeg can report damaged data, carry on and still end with
    // 0.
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
  // The chapters' file too, before the show starts: the video is not begun.
  options_.video_path = dir_ / "show.mkv";
  options_.chapters_path = dir_ / "missing" / "chapters.txt";
  std::fclose(io_.err);
  io_.err = std::tmpfile();
  EXPECT_EQ(run(), 1);
  const std::string e = err();
  EXPECT_NE(e.find(options_.chapters_path->string() + ": cannot create the chapters"), std::string::npos)
      << e;
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  std::filesystem::remove_all(dir_ / "frames");
  expect_only({"a.mkv", "full.mkv"});
}

TEST_F(VideoRun, AFileThatFillsTheDiskMidwayEndsTheRunAndLeavesNothing) {
  for (const char* name : {"show.mkv", "show.mp4"}) {
    options_.video_path = dir_ / name;
    options_.frames_dir.reset();
    // Runs in the child process of EXPECT_EXIT, so the file size limit, the ignored signal and the
    // exit do not reach the other tests.
    const auto run_on_a_full_disk = [&] {
      // Writes past 1 MB fail as on a full disk (EFBIG instead of the signal).
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      // 1 << 20 is 1,048,576 bytes, and the limit holds for each file separately.
      limit.rlim_cur = limit.rlim_max = 1 << 20;
      setrlimit(RLIMIT_FSIZE, &limit);
      const int status = run();
      // EXPECT_EXIT matches its pattern against the child's real stderr, while the program wrote
      // to the temporary file; the message has to be copied across.
      std::fputs(err().c_str(), stderr);
      const bool left = std::filesystem::exists(*options_.video_path) ||
                        std::filesystem::exists(options_.video_path->string() + ".part");
      // One exit code carries both conditions: 42 only if the run returned 1 and neither the video
      // nor its .part file exists.
      std::exit(status == 1 && !left ? 42 : 43);
    };
    EXPECT_EXIT(run_on_a_full_disk(), ::testing::ExitedWithCode(42),
                "cannot write the video: .*File too large");
  }
}

TEST_F(VideoRun, AnInterruptedRunLeavesAPlayableFileOfWhatWasShown) {
  options_.video_path = dir_ / "show.mkv";
  // The video grows under this name and has its final one only once it is finished, so this is the
  // file to watch.
  const std::filesystem::path part = dir_ / "show.mkv.part";
  // Lets the thread end if the run stops before the file is big enough; otherwise it would wait
  // for ever and join would hang.
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    // Once the file is under way, as a user's ^C.
    std::error_code ec;
    // A file that does not exist yet counts as 0 bytes: the error code form does not throw, and
    // its result is used only without an error.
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
  // An upper bound that shows the run was cut short and did not play to its end.
  EXPECT_LT(shown, 7'000u);
  const Decoded d = decode(dir_ / "show.mkv", [](const Picture&) {});
  // Every frame written as a PNG must also be in the video: pictures still on their way to the
  // encoder at the interrupt may not be lost.
  EXPECT_EQ(d.frames, shown);
  EXPECT_NEAR(double(d.sample_frames) / d.sound.sample_rate, double(shown) * k_frame_seconds,
              k_frame_seconds);
}

}  // namespace
}  // namespace zorvante
