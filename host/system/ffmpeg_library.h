#pragma once
// FFmpeg's functions the video writer calls, taken from the shared libraries the first time a video is
// written. Linked into the program, libavformat and libavcodec bring about a hundred more libraries (every
// codec's) that the dynamic loader would map and relocate at every start, some 45 ms, though most runs write
// no video. The libraries are the ones of the headers the program was built with (their major versions).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <string>

namespace zorvante {

#define ZORVANTE_FFMPEG_FUNCTIONS(X) \
  X(av_channel_layout_copy)          \
  X(av_channel_layout_default)       \
  X(av_dict_free)                    \
  X(av_dict_set)                     \
  X(av_frame_alloc)                  \
  X(av_frame_free)                   \
  X(av_frame_get_buffer)             \
  X(av_frame_make_writable)          \
  X(av_interleaved_write_frame)      \
  X(av_log_set_level)                \
  X(av_mallocz)                      \
  X(av_packet_alloc)                 \
  X(av_packet_free)                  \
  X(av_packet_ref)                   \
  X(av_packet_rescale_ts)            \
  X(av_packet_unref)                 \
  X(av_realloc_array)                \
  X(av_reduce)                       \
  X(av_strerror)                     \
  X(av_write_trailer)                \
  X(avcodec_alloc_context3)          \
  X(avcodec_find_encoder)            \
  X(avcodec_find_encoder_by_name)    \
  X(avcodec_free_context)            \
  X(avcodec_open2)                   \
  X(avcodec_parameters_from_context) \
  X(avcodec_receive_packet)          \
  X(avcodec_send_frame)              \
  X(avformat_alloc_output_context2)  \
  X(avformat_free_context)           \
  X(avformat_init_output)            \
  X(avformat_new_stream)             \
  X(avformat_write_header)           \
  X(avio_closep)                     \
  X(avio_open)

struct FfmpegLibrary {
#define ZORVANTE_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  ZORVANTE_FFMPEG_FUNCTIONS(ZORVANTE_FFMPEG_POINTER)
#undef ZORVANTE_FFMPEG_POINTER
};

// Loads the libraries once (later calls return the same answer); nullptr and `error`, one line naming the
// library and what is wrong, when they cannot be loaded.
const FfmpegLibrary* load_ffmpeg(std::string& error);
// The functions after a successful load_ffmpeg.
const FfmpegLibrary& ffmpeg();

}  // namespace zorvante
