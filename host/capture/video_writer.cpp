#include "host/capture/video_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/capture/png_writer.h"
#include "host/capture/video_picture.h"
#include "host/system/ffmpeg_library.h"
#include "host/system/output_file.h"
#include "session/stereo_resampler.h"

namespace zorvante {

namespace {

// Frames converted or encoded ahead of the container: enough to keep every worker busy, few enough that the
// memory stays small (an upscaled 1600x1200 picture is 2.9 MB).
constexpr std::size_t k_queue_limit = 24;
constexpr int k_mp4_sound_rate_hz = 48'000;
constexpr int64_t k_aac_bit_rate = 192'000;

std::string av_error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  ffmpeg().av_strerror(code, text.data(), text.size());
  return text.data();
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { ffmpeg().avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

FramePtr new_frame() {
  FramePtr f(ffmpeg().av_frame_alloc());
  if (!f) throw std::bad_alloc();
  return f;
}
PacketPtr new_packet() {
  PacketPtr p(ffmpeg().av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

// A failure with its one line.
struct VideoFailure {
  std::string what;
};
void check(int code, const std::string& doing) {
  if (code < 0) throw VideoFailure{doing + ": " + av_error_text(code)};
}

// The FFV1 settings every worker's encoder shares, so each frame is coded alone (every frame a key frame)
// and every encoder writes the same stream header: any worker can code any frame.
CodecContextPtr open_ffv1(AVRational time_base) {
  const AVCodec* codec = ffmpeg().avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (!codec) throw VideoFailure{"this FFmpeg has no FFV1 encoder"};
  CodecContextPtr c(ffmpeg().avcodec_alloc_context3(codec));
  c->width = IndexedImage::k_width;
  c->height = IndexedImage::k_height;
  c->pix_fmt = AV_PIX_FMT_0RGB32;
  c->time_base = time_base;
  c->sample_aspect_ratio = AVRational{5, 6};  // 320x200 on a 4:3 screen
  c->gop_size = 1;
  c->thread_count = 1;  // the workers are the threads
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
  AVDictionary* opts = nullptr;
  ffmpeg().av_dict_set(&opts, "level", "3",
                       0);  // slice CRCs: damage in an archived file is found and kept local
  ffmpeg().av_dict_set(&opts, "slices", "4", 0);
  // Golomb-Rice rather than the range coder: the whole show in 14 s of CPU instead of 21 s, for 127 MB
  // instead of 93 MB.
  ffmpeg().av_dict_set(&opts, "coder", "rice", 0);
  ffmpeg().av_dict_set(&opts, "context", "0", 0);
  const int r = ffmpeg().avcodec_open2(c.get(), codec, &opts);
  ffmpeg().av_dict_free(&opts);
  check(r, "cannot open the FFV1 encoder");
  return c;
}

// The limits of each H.264 level (ITU-T H.264 table A-1): macroblocks a second and in a frame.
struct H264Level {
  int level;  // 10 x the level number
  int64_t max_mbs_per_second;
  int64_t max_frame_mbs;
};
constexpr std::array<H264Level, 19> k_h264_levels{{
    {10, 1'485, 99},          {11, 3'000, 396},         {12, 6'000, 396},          {13, 11'880, 396},
    {20, 11'880, 396},        {21, 19'800, 792},        {22, 20'250, 1'620},       {30, 40'500, 1'620},
    {31, 108'000, 3'600},     {32, 216'000, 5'120},     {40, 245'760, 8'192},      {41, 245'760, 8'192},
    {42, 522'240, 8'704},     {50, 589'824, 22'080},    {51, 983'040, 36'864},     {52, 2'073'600, 36'864},
    {60, 4'177'920, 139'264}, {61, 8'355'840, 139'264}, {62, 16'711'680, 139'264},
}};

// "M:SS" or "H:MM:SS".
std::string clock_text(int64_t seconds) {
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  std::string text = h > 0 ? std::to_string(h) + ":" + (m < 10 ? "0" : "") : "";
  return text + std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

}  // namespace

int h264_level(int width, int height, int64_t rate_num, int64_t rate_den) {
  const int64_t mbs_wide = (width + 15) / 16, mbs_high = (height + 15) / 16;
  const int64_t frame_mbs = mbs_wide * mbs_high;
  for (const H264Level& l : k_h264_levels) {
    // Neither side of the frame longer than the square root of 8 frames' worth of macroblocks.
    const bool fits = frame_mbs <= l.max_frame_mbs && mbs_wide * mbs_wide <= 8 * l.max_frame_mbs &&
                      mbs_high * mbs_high <= 8 * l.max_frame_mbs &&
                      frame_mbs * rate_num <= l.max_mbs_per_second * rate_den;
    if (fits) return l.level;
  }
  return 0;
}

std::string chapter_list_text(std::span<const VideoChapter> chapters) {
  std::string text;
  for (const VideoChapter& c : chapters)
    text += clock_text(c.start * k_frame_seconds_num / k_frame_seconds_den) + " " + c.title + "\n";
  return text;
}

std::optional<VideoKind> video_kind(const std::filesystem::path& path, std::string& error) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".mkv") return VideoKind::mkv;
  if (ext == ".mp4") return VideoKind::mp4;
  error = path.string() + ": " +
          (ext.empty() ? std::string("no file type") : "unknown video file type '" + ext + "'") +
          "; use .mkv (lossless FFV1 and FLAC) or .mp4 (H.264 and AAC)";
  return std::nullopt;
}

// Everything the writer shares between the emulation's thread, the workers and the container's thread.
struct VideoWriter::State {
  struct Item {
    int64_t pts = 0;      // in the video time base
    bool repeat = false;  // the picture of the item before it
    IndexedImage image;
    PacketPtr packet;  // .mkv: the coded frame
    FramePtr picture;  // .mp4: the upscaled picture (4:2:0, or RGB when lossless)
    bool done = false;
  };

  VideoSettings settings;
  VideoKind kind = VideoKind::mkv;
  std::filesystem::path target;  // the file the name stands for (through a symbolic link)
  std::filesystem::path temp_path;
  bool direct = false;  // a device or pipe: written in place
  AVRational video_tb{};
  int sound_rate_hz = 0;
  bool rgb = false;  // a lossless .mp4: the upscaled picture in RGB

  AVFormatContext* format = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* sound_stream = nullptr;
  std::vector<CodecContextPtr> ffv1;  // one per worker (.mkv)
  CodecContextPtr h264;               // .mp4
  CodecContextPtr sound;
  std::unique_ptr<Yuv420Upscaler> upscaler;

  // The emulation's side.
  std::unique_ptr<StereoResampler> resampler;
  // What of `resampled` the track keeps: none of what lies before first_kept.
  std::span<const int16_t> keep_resampled() {
    const int64_t frames = int64_t(resampled.size() / 2);
    const int64_t skip = std::clamp<int64_t>(first_kept - frames_resampled, 0, frames);
    frames_resampled += frames;
    return std::span<const int16_t>(resampled).subspan(2 * std::size_t(skip));
  }
  std::vector<int16_t> resampled;
  int64_t frames_resampled = 0;  // what the resampler put out so far, kept or not
  // The first of them the track keeps: none until the first shown frame says where the track begins.
  int64_t first_kept = std::numeric_limits<int64_t>::max();
  bool fed = false;
  std::optional<uint64_t> first_refresh;
  int64_t next_pts = 0;  // the next output frame at a constant rate
  int64_t last_shown_pts = -1;
  std::unique_ptr<IndexedImage> held;  // the frame on screen (constant rate)
  std::unique_ptr<IndexedImage> last_queued;
  bool any_queued = false;
  std::optional<std::string> next_chapter;  // the title of the chapter the next shown frame begins
  std::vector<VideoChapter> chapters;       // read by the container's thread once `ending`
  int64_t end_frame = 0;  // where the shown frames end, in refreshes (the last chapter's end)

  // Shared, under `mutex`.
  std::mutex mutex;
  std::condition_variable has_work, has_done, has_room;
  std::deque<std::unique_ptr<Item>> items;  // items[0] is the next the container takes
  uint64_t first_seq = 0, next_claim = 0;
  std::vector<std::unique_ptr<Item>> free_items;
  std::vector<int16_t> sound_in;
  bool ending = false;
  std::optional<std::string> error;
  std::function<void()> on_failure;
  uint64_t frames_written = 0;
  int64_t samples_written = 0;

  // The container's thread's own.
  PacketPtr last_packet;
  std::vector<int16_t> sound_fifo;
  int64_t sound_pts = 0;

  std::vector<std::thread> workers;
  std::thread muxer;

  void fail(std::string what) {
    std::function<void()> tell;
    {
      std::lock_guard lock(mutex);
      if (error) return;
      error = std::move(what);
      tell = on_failure;
    }
    has_work.notify_all();
    has_done.notify_all();
    has_room.notify_all();
    if (tell) tell();
  }
  bool failed() {
    std::lock_guard lock(mutex);
    return error.has_value();
  }

  void open();
  void set_tags();
  void add_chapters();
  void add_ffv1_stream(unsigned worker_count);
  void add_h264_stream(AVRational frame_rate, unsigned cores);
  void add_sound_stream();
  void queue(const IndexedImage& image, int64_t pts);
  void work(unsigned index);
  void prepare(Item& item, unsigned worker);
  void mux();
  void write_video(Item& item);
  void write_packet(AVPacket* packet, AVRational tb, AVStream* stream);
  void encode_video(AVFrame* frame);
  void encode_sound(bool last);
  void drain(AVCodecContext* codec, AVStream* stream);
  void close_file();
};

void VideoWriter::State::open() {
  const bool mkv = kind == VideoKind::mkv;
  if (settings.rate_hz) {
    video_tb = AVRational{1, *settings.rate_hz};
  } else {
    video_tb = AVRational{int(k_frame_seconds_num), int(k_frame_seconds_den)};
  }
  const AVRational frame_rate = av_inv_q(video_tb);
  check(
      ffmpeg().avformat_alloc_output_context2(&format, nullptr, mkv ? "matroska" : "mp4", temp_path.c_str()),
      "cannot set up the container");

  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  unsigned worker_count = 2;
  if (mkv) {
    // FFV1 takes about 2 ms a frame (a third of the frames repeat the one before and cost nothing); the
    // emulation needs one core.
    worker_count = std::clamp(cores - 2, 1u, 8u);
    add_ffv1_stream(worker_count);
  } else {
    add_h264_stream(frame_rate, cores);
  }
  video_stream->time_base = video_tb;
  video_stream->avg_frame_rate = frame_rate;
  video_stream->r_frame_rate = frame_rate;
  video_stream->sample_aspect_ratio = video_stream->codecpar->sample_aspect_ratio;
  add_sound_stream();

  if (!(format->oformat->flags & AVFMT_NOFILE))
    check(ffmpeg().avio_open(&format->pb, temp_path.c_str(), AVIO_FLAG_WRITE), "cannot create the file");
  // The master is the same file from the same run: no random segment and track IDs, no library versions.
  // (The .mp4 has nothing random in it.)
  if (mkv) format->flags |= AVFMT_FLAG_BITEXACT;
  AVDictionary* opts = nullptr;
  // A shared file starts to play before it has all arrived.
  if (!mkv && !direct) ffmpeg().av_dict_set(&opts, "movflags", "+faststart", 0);
  // The movie's own clock (its durations, edit lists and chapter track) in refreshes' units too, so a
  // chapter starts at the exact time of its first frame rather than the millisecond before.
  if (!mkv) ffmpeg().av_dict_set(&opts, "movie_timescale", std::to_string(k_frame_seconds_den).c_str(), 0);
  const int r = ffmpeg().avformat_init_output(format, &opts);
  ffmpeg().av_dict_free(&opts);
  check(r, "cannot set up the container");
  // After the muxer's set-up, which names (or, bit-exact, removes) the encoder in the file's tags.
  set_tags();
  check(ffmpeg().avformat_write_header(format, nullptr), "cannot write the file's header");

  for (unsigned i = 0; i < worker_count; ++i) workers.emplace_back([this, i] { work(i); });
  muxer = std::thread([this] { mux(); });
}

void VideoWriter::State::set_tags() {
  for (const VideoTag& tag : settings.tags) {
    // The MP4 muxer writes the program that made the file (its encoding tool, read back as the encoder) from
    // a key of its own.
    const char* key = kind == VideoKind::mp4 && tag.key == "encoder" ? "encoding_tool" : tag.key.c_str();
    check(ffmpeg().av_dict_set(&format->metadata, key, tag.value.c_str(), 0), "no memory for a tag");
  }
}

// The chapters, in the trailer (both muxers write the chapters the file has by then): each to the next one's
// start, the last to the end of the shown frames, timed in refreshes as the frames are.
void VideoWriter::State::add_chapters() {
  if (chapters.empty()) return;
  auto** list = static_cast<AVChapter**>(
      ffmpeg().av_realloc_array(format->chapters, format->nb_chapters + chapters.size(), sizeof(AVChapter*)));
  if (!list) throw std::bad_alloc();
  format->chapters = list;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    auto* c = static_cast<AVChapter*>(ffmpeg().av_mallocz(sizeof(AVChapter)));
    if (!c) throw std::bad_alloc();
    format->chapters[format->nb_chapters++] = c;
    c->id = int64_t(i) + 1;
    c->time_base = AVRational{int(k_frame_seconds_num), int(k_frame_seconds_den)};
    c->start = chapters[i].start;
    c->end = i + 1 < chapters.size() ? chapters[i + 1].start : end_frame;
    check(ffmpeg().av_dict_set(&c->metadata, "title", chapters[i].title.c_str(), 0),
          "no memory for a chapter");
  }
}

// One FFV1 encoder for each worker, all with the same stream header, and the stream they write.
void VideoWriter::State::add_ffv1_stream(unsigned worker_count) {
  for (unsigned i = 0; i < worker_count; ++i) {
    ffv1.push_back(open_ffv1(video_tb));
    const AVCodecContext& a = *ffv1.front();
    const AVCodecContext& b = *ffv1.back();
    if (a.extradata_size != b.extradata_size ||
        std::memcmp(a.extradata, b.extradata, std::size_t(a.extradata_size)) != 0)
      throw VideoFailure{"the FFV1 encoders disagree on the stream header"};
  }
  video_stream = ffmpeg().avformat_new_stream(format, nullptr);
  check(ffmpeg().avcodec_parameters_from_context(video_stream->codecpar, ffv1.front().get()),
        "FFV1 parameters");
}

// The x264 encoder of the upscaled picture, and its stream.
void VideoWriter::State::add_h264_stream(AVRational frame_rate, unsigned cores) {
  // At CRF 0 x264 codes every picture losslessly; in RGB, what it codes is the upscaled picture itself.
  rgb = settings.crf == 0;
  if (!rgb)
    upscaler = std::make_unique<Yuv420Upscaler>(settings.width / IndexedImage::k_width,
                                                settings.height / IndexedImage::k_height);
  const char* name = rgb ? "libx264rgb" : "libx264";
  const AVCodec* codec = ffmpeg().avcodec_find_encoder_by_name(name);
  if (!codec) throw VideoFailure{std::string("this FFmpeg has no x264 encoder (") + name + ")"};
  h264.reset(ffmpeg().avcodec_alloc_context3(codec));
  AVCodecContext& c = *h264;
  c.width = settings.width;
  c.height = settings.height;
  c.pix_fmt = rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
  c.time_base = video_tb;
  c.framerate = frame_rate;
  // A 4:3 picture whatever the multiples.
  ffmpeg().av_reduce(&c.sample_aspect_ratio.num, &c.sample_aspect_ratio.den, 4 * int64_t(settings.height),
                     3 * int64_t(settings.width), 1 << 16);
  c.colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  c.color_primaries = AVCOL_PRI_BT709;
  c.color_trc = AVCOL_TRC_BT709;
  c.color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  // The lowest level the size and the rate need, so every player that takes a level takes the file.
  c.level = h264_level(settings.width, settings.height, frame_rate.num, frame_rate.den);
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Chosen by measurement on the whole show at 1600x1200 (CRF 18, 8 threads): "ultrafast" with CABAC
  // takes 94 s of CPU and 231 MB for a 100 MB file; "superfast" 167 s for 98 MB, "veryfast" 261 s and 475
  // MB for 70 MB. Flat pixel blocks leave x264's finer searches little to find, and ultrafast's lack of
  // deblocking keeps the pixel edges hard. No lookahead or B-frames: memory stays near 1.5 frames a thread.
  c.thread_count = int(std::clamp(cores - 2, 1u, 8u));
  AVDictionary* opts = nullptr;
  ffmpeg().av_dict_set(&opts, "preset", "ultrafast", 0);
  ffmpeg().av_dict_set(&opts, "x264-params", "cabac=1", 0);
  ffmpeg().av_dict_set(&opts, "crf", std::to_string(settings.crf).c_str(), 0);
  const int r = ffmpeg().avcodec_open2(&c, codec, &opts);
  ffmpeg().av_dict_free(&opts);
  check(r, "cannot open the H.264 encoder");
  video_stream = ffmpeg().avformat_new_stream(format, nullptr);
  check(ffmpeg().avcodec_parameters_from_context(video_stream->codecpar, &c), "H.264 parameters");
}

void VideoWriter::State::add_sound_stream() {
  const bool mkv = kind == VideoKind::mkv;
  sound_rate_hz = mkv ? settings.sound_rate_hz.value_or(settings.chip_rate_hz) : k_mp4_sound_rate_hz;
  resampler = std::make_unique<StereoResampler>(sound_rate_hz);
  const AVCodec* codec = ffmpeg().avcodec_find_encoder(mkv ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!codec) throw VideoFailure{mkv ? "this FFmpeg has no FLAC encoder" : "this FFmpeg has no AAC encoder"};
  sound.reset(ffmpeg().avcodec_alloc_context3(codec));
  AVCodecContext& c = *sound;
  c.sample_rate = sound_rate_hz;
  c.time_base = AVRational{1, sound_rate_hz};
  c.sample_fmt = mkv ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  ffmpeg().av_channel_layout_default(&c.ch_layout, 2);
  if (!mkv) c.bit_rate = k_aac_bit_rate;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (mkv) c.flags |= AV_CODEC_FLAG_BITEXACT;  // no library version in the FLAC headers
  check(ffmpeg().avcodec_open2(&c, codec, nullptr),
        mkv ? "cannot open the FLAC encoder" : "cannot open the AAC encoder");
  sound_stream = ffmpeg().avformat_new_stream(format, nullptr);
  check(ffmpeg().avcodec_parameters_from_context(sound_stream->codecpar, &c), "sound parameters");
  sound_stream->time_base = c.time_base;
}

void VideoWriter::State::queue(const IndexedImage& image, int64_t pts) {
  // A .mkv codes each frame alone, so a repeated picture reuses the packet before it; x264 copies every
  // picture it is given, so a .mp4's picture buffers are reused instead.
  const bool repeat =
      kind == VideoKind::mkv && any_queued && std::memcmp(&image, last_queued.get(), sizeof image) == 0;
  std::unique_lock lock(mutex);
  has_room.wait(lock, [this] { return error || items.size() < k_queue_limit; });
  if (error) return;
  std::unique_ptr<Item> item;
  if (!free_items.empty()) {
    item = std::move(free_items.back());
    free_items.pop_back();
  }
  lock.unlock();
  if (!item) item = std::make_unique<Item>();
  item->pts = pts;
  item->repeat = repeat;
  item->done = false;
  if (!repeat) {
    item->image = image;
    *last_queued = image;
  }
  any_queued = true;
  lock.lock();
  items.push_back(std::move(item));
  has_work.notify_one();
}

void VideoWriter::State::work(unsigned index) {
  std::unique_lock lock(mutex);
  for (;;) {
    has_work.wait(lock, [this] { return error || ending || next_claim < first_seq + items.size(); });
    if (error || next_claim == first_seq + items.size()) return;
    Item& item = *items[std::size_t(next_claim - first_seq)];
    ++next_claim;
    lock.unlock();
    if (!item.repeat) {
      try {
        prepare(item, index);
      } catch (const VideoFailure& f) {
        fail(f.what);
      } catch (const std::bad_alloc&) {
        fail("out of memory");
      }
    }
    lock.lock();
    item.done = true;
    has_done.notify_all();
  }
}

void VideoWriter::State::prepare(Item& item, unsigned worker) {
  if (kind == VideoKind::mkv) {
    FramePtr frame = new_frame();
    AVCodecContext* c = ffv1[worker].get();
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    check(ffmpeg().av_frame_get_buffer(frame.get(), 0), "no memory for a frame");
    // FFV1 keeps no reference to the frames it codes.
    image_to_bgr0(item.image, frame->data[0], frame->linesize[0]);
    frame->pts = item.pts;
    check(ffmpeg().avcodec_send_frame(c, frame.get()), "the FFV1 encoder failed");
    if (!item.packet) item.packet = new_packet();
    ffmpeg().av_packet_unref(item.packet.get());
    check(ffmpeg().avcodec_receive_packet(c, item.packet.get()), "the FFV1 encoder failed");
  } else {
    if (!item.picture) {
      item.picture = new_frame();
      item.picture->format = h264->pix_fmt;
      item.picture->width = settings.width;
      item.picture->height = settings.height;
      check(ffmpeg().av_frame_get_buffer(item.picture.get(), 0), "no memory for a frame");
    }
    AVFrame& picture = *item.picture;
    check(ffmpeg().av_frame_make_writable(&picture), "no memory for a frame");
    if (rgb) {
      image_to_bgr0(item.image, picture.data[0], picture.linesize[0], settings.width / IndexedImage::k_width,
                    settings.height / IndexedImage::k_height);
    } else {
      upscaler->convert(item.image, {picture.data[0], picture.linesize[0], picture.data[1],
                                     picture.linesize[1], picture.data[2], picture.linesize[2]});
    }
    picture.pts = item.pts;
  }
}

void VideoWriter::State::mux() {
  std::unique_lock lock(mutex);
  for (;;) {
    has_done.wait(lock, [this] {
      return error || (!items.empty() && items.front()->done) || (ending && items.empty());
    });
    if (error) break;
    if (items.empty()) break;  // ending, and everything written
    std::unique_ptr<Item> item = std::move(items.front());
    items.pop_front();
    ++first_seq;
    std::vector<int16_t> samples;
    samples.swap(sound_in);
    lock.unlock();
    try {
      write_video(*item);
      sound_fifo.insert(sound_fifo.end(), samples.begin(), samples.end());
      encode_sound(false);
    } catch (const VideoFailure& f) {
      fail(f.what);
    } catch (const std::bad_alloc&) {
      fail("out of memory");
    }
    lock.lock();
    ++frames_written;
    free_items.push_back(std::move(item));
    has_room.notify_all();
  }
  if (error) return;
  std::vector<int16_t> samples;
  samples.swap(sound_in);
  lock.unlock();
  try {
    if (h264) encode_video(nullptr);
    sound_fifo.insert(sound_fifo.end(), samples.begin(), samples.end());
    encode_sound(true);
    add_chapters();
    check(ffmpeg().av_write_trailer(format), "cannot finish the file");
    close_file();
  } catch (const VideoFailure& f) {
    fail(f.what);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  }
}

void VideoWriter::State::write_video(Item& item) {
  if (kind == VideoKind::mkv) {
    PacketPtr packet = new_packet();
    if (!item.repeat) {
      if (!last_packet) last_packet = new_packet();
      ffmpeg().av_packet_unref(last_packet.get());
      check(ffmpeg().av_packet_ref(last_packet.get(), item.packet.get()), "no memory for a packet");
    }
    // Every frame is coded alone, so a repeated picture is the packet before it again.
    check(ffmpeg().av_packet_ref(packet.get(), last_packet.get()), "no memory for a packet");
    packet->pts = packet->dts = item.pts;
    packet->duration = 1;
    write_packet(packet.get(), video_tb, video_stream);
  } else {
    encode_video(item.picture.get());
  }
}

void VideoWriter::State::encode_video(AVFrame* frame) {
  check(ffmpeg().avcodec_send_frame(h264.get(), frame), "the H.264 encoder failed");
  drain(h264.get(), video_stream);
}

void VideoWriter::State::drain(AVCodecContext* codec, AVStream* stream) {
  PacketPtr packet = new_packet();
  for (;;) {
    const int r = ffmpeg().avcodec_receive_packet(codec, packet.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    check(r, codec == sound.get() ? "the sound encoder failed" : "the H.264 encoder failed");
    if (packet->duration == 0 && codec == h264.get()) packet->duration = 1;
    write_packet(packet.get(), codec->time_base, stream);
  }
}

void VideoWriter::State::write_packet(AVPacket* packet, AVRational tb, AVStream* stream) {
  ffmpeg().av_packet_rescale_ts(packet, tb, stream->time_base);
  packet->stream_index = stream->index;
  check(ffmpeg().av_interleaved_write_frame(format, packet), "cannot write the file");
}

void VideoWriter::State::encode_sound(bool last) {
  AVCodecContext& c = *sound;
  const std::size_t frame_size = std::size_t(c.frame_size > 0 ? c.frame_size : 4096);
  std::size_t used = 0;
  const auto send = [&](std::size_t frames) {
    FramePtr f = new_frame();
    f->format = c.sample_fmt;
    f->sample_rate = c.sample_rate;
    f->nb_samples = int(frames);
    check(ffmpeg().av_channel_layout_copy(&f->ch_layout, &c.ch_layout), "no memory for sound");
    check(ffmpeg().av_frame_get_buffer(f.get(), 0), "no memory for sound");
    const int16_t* in = sound_fifo.data() + 2 * used;
    if (c.sample_fmt == AV_SAMPLE_FMT_S16) {
      std::memcpy(f->data[0], in, frames * 4);
    } else {
      auto* left = reinterpret_cast<float*>(f->data[0]);
      auto* right = reinterpret_cast<float*>(f->data[1]);
      for (std::size_t i = 0; i < frames; ++i) {
        left[i] = float(in[2 * i]) / 32768.0f;
        right[i] = float(in[2 * i + 1]) / 32768.0f;
      }
    }
    f->pts = sound_pts;
    sound_pts += int64_t(frames);
    used += frames;
    check(ffmpeg().avcodec_send_frame(&c, f.get()), "the sound encoder failed");
    drain(&c, sound_stream);
  };
  while (sound_fifo.size() / 2 - used >= frame_size) send(frame_size);
  if (last) {
    if (const std::size_t rest = sound_fifo.size() / 2 - used; rest > 0) send(rest);
    check(ffmpeg().avcodec_send_frame(&c, nullptr), "the sound encoder failed");
    drain(&c, sound_stream);
  }
  sound_fifo.erase(sound_fifo.begin(), sound_fifo.begin() + std::ptrdiff_t(2 * used));
  std::lock_guard lock(mutex);
  samples_written = sound_pts;
}

void VideoWriter::State::close_file() {
  if (format && format->pb && !(format->oformat->flags & AVFMT_NOFILE)) {
    const int error_before = format->pb->error;
    const int r = ffmpeg().avio_closep(&format->pb);
    check(error_before, "cannot write the file");
    check(r, "cannot finish the file");
  }
}

std::unique_ptr<VideoWriter> VideoWriter::open(const VideoSettings& settings, std::string& error) {
  auto s = std::make_unique<State>();
  s->settings = settings;
  const std::string name = settings.path.string();
  const auto kind = video_kind(settings.path, error);
  if (!kind) return nullptr;
  s->kind = *kind;
  std::error_code ec;
  const auto status = std::filesystem::status(settings.path, ec);
  if (std::filesystem::is_directory(status)) {
    error = name + ": is a directory";
    return nullptr;
  }
  // A device or a pipe is written in place; a file takes its name only when it is complete.
  s->direct = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
  // A symbolic link is written through, as every output file is (host/system/output_file.h).
  s->target = s->direct ? settings.path : through_links(settings.path);
  s->temp_path = s->direct ? settings.path : part_name(s->target);
  s->held = std::make_unique<IndexedImage>();
  s->last_queued = std::make_unique<IndexedImage>();
  std::string why;
  if (!load_ffmpeg(why)) {
    error = name + ": " + why;
    return nullptr;
  }
  // Our own one line says what failed; the libraries' log would only repeat it on many.
  ffmpeg().av_log_set_level(AV_LOG_QUIET);
  try {
    s->open();
  } catch (const VideoFailure& f) {
    error = name + ": " + f.what;
    VideoWriter failed(std::move(s));
    failed.abandon();
    return nullptr;
  }
  return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(s)));
}

VideoWriter::VideoWriter(std::unique_ptr<State> state) : s_(std::move(state)) {}

VideoWriter::~VideoWriter() {
  abandon();
}

void VideoWriter::set_on_failure(std::function<void()> on_failure) {
  std::lock_guard lock(s_->mutex);
  s_->on_failure = std::move(on_failure);
}

void VideoWriter::on_frame(uint64_t, const VgaFrame& frame) {
  State& s = *s_;
  if (!s.first_refresh) s.first_refresh = frame.number;
  // Timed by the refresh it was scanned out at: n refreshes after frame 0 is n * 1,796 / 125,875 s.
  const int64_t shown_pts = int64_t(frame.number - *s.first_refresh);
  if (s.next_chapter) {
    s.chapters.push_back({std::move(*s.next_chapter), shown_pts});
    s.next_chapter.reset();
  }
  IndexedImage& image = *s.held;
  if (!s.settings.rate_hz) {
    frame_to_image(frame, image);
    s.queue(image, shown_pts);
  } else {
    // Output frame j (at j / rate s) shows the frame on screen then: the one before this, until now.
    const int64_t rate = *s.settings.rate_hz;
    if (s.last_shown_pts >= 0)
      while (s.next_pts * k_frame_seconds_den < shown_pts * k_frame_seconds_num * rate)
        s.queue(image, s.next_pts++);
    frame_to_image(frame, image);
  }
  s.last_shown_pts = shown_pts;
}

void VideoWriter::begin_chapter(std::string title) {
  s_->next_chapter = std::move(title);
}

const std::vector<VideoChapter>& VideoWriter::chapters() const {
  return s_->chapters;
}

void VideoWriter::on_samples(std::span<const int16_t> stereo, int rate_hz) {
  State& s = *s_;
  if (stereo.empty()) return;
  s.fed = true;
  s.resampled.clear();
  s.resampler->push(stereo, rate_hz, s.resampled);
  const auto kept = s.keep_resampled();
  std::lock_guard lock(s.mutex);
  s.sound_in.insert(s.sound_in.end(), kept.begin(), kept.end());
}

void VideoWriter::begin_sound_here() {
  State& s = *s_;
  // The output frame that lies where the input so far ends, as the resampler counts them.
  s.first_kept = s.resampler->frames_in() == 0
                     ? 0
                     : std::llround(s.resampler->input_seconds() * s.resampler->output_rate_hz());
}

std::optional<std::string> VideoWriter::finish(int64_t run_ns) {
  State& s = *s_;
  if (s.settings.rate_hz && s.last_shown_pts >= 0) {
    // The last frame stays on screen for its refresh.
    const int64_t rate = *s.settings.rate_hz;
    while (s.next_pts * k_frame_seconds_den < (s.last_shown_pts + 1) * k_frame_seconds_num * rate)
      s.queue(*s.held, s.next_pts++);
  }
  s.resampled.clear();
  s.resampler->finish(s.resampled);
  if (!s.fed) s.resampled.assign(2 * std::size_t(run_ns / 1'000 * s.sound_rate_hz / 1'000'000), 0);
  {
    const auto kept = s.fed ? s.keep_resampled() : std::span<const int16_t>(s.resampled);
    std::lock_guard lock(s.mutex);
    s.sound_in.insert(s.sound_in.end(), kept.begin(), kept.end());
    s.end_frame = s.last_shown_pts + 1;
    s.ending = true;
  }
  s.has_work.notify_all();
  s.has_done.notify_all();
  for (std::thread& t : s.workers) t.join();
  s.workers.clear();
  if (s.muxer.joinable()) s.muxer.join();
  std::optional<std::string> error;
  {
    std::lock_guard lock(s.mutex);
    error = s.error;
  }
  if (!error && !s.direct) {
    std::error_code ec;
    std::filesystem::rename(s.temp_path, s.target, ec);
    if (ec) error = "cannot rename " + s.temp_path.string() + " to its name: " + ec.message();
  }
  if (error) {
    abandon();
    return s.settings.path.string() + ": " + *error;
  }
  s.temp_path.clear();
  abandon();
  return std::nullopt;
}

void VideoWriter::abandon() {
  State& s = *s_;
  {
    std::lock_guard lock(s.mutex);
    s.ending = true;
    if (!s.error) s.error = "abandoned";
  }
  s.has_work.notify_all();
  s.has_done.notify_all();
  s.has_room.notify_all();
  for (std::thread& t : s.workers) t.join();
  s.workers.clear();
  if (s.muxer.joinable()) s.muxer.join();
  if (s.format) {
    if (s.format->pb && !(s.format->oformat->flags & AVFMT_NOFILE)) ffmpeg().avio_closep(&s.format->pb);
    ffmpeg().avformat_free_context(s.format);
    s.format = nullptr;
  }
  s.ffv1.clear();
  s.h264.reset();
  s.sound.reset();
  if (!s.temp_path.empty() && !s.direct) {
    std::error_code ec;
    std::filesystem::remove(s.temp_path, ec);
  }
  s.temp_path.clear();
}

uint64_t VideoWriter::frames_written() const {
  std::lock_guard lock(s_->mutex);
  return s_->frames_written;
}

int64_t VideoWriter::samples_written() const {
  std::lock_guard lock(s_->mutex);
  return s_->samples_written;
}

int VideoWriter::sound_rate_hz() const {
  return s_->sound_rate_hz;
}

}  // namespace zorvante
