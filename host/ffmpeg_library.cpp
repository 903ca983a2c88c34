/*
 * Finds FFmpeg's functions at run time and keeps them in one table for the whole process.
 * load_ffmpeg() triggers the lookup and reports failure; ffmpeg() hands out the table and relies
 * on an earlier success.
 */
#include "host/ffmpeg_library.h"

#include <array>
#include <cassert>

#include "host/shared_library.h"

namespace zorvante {

namespace {

#define ZORVANTE_STRING(x) #x
// The second macro lets the version macro expand before # quotes it: a major of 7 makes
// "libavutil.so.7".
#define ZORVANTE_SONAME(lib, major) "lib" lib ".so." ZORVANTE_STRING(major)
// A function is looked up in each in turn.
constexpr std::array<const char*, 3> k_sonames = {ZORVANTE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                                  ZORVANTE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                                  ZORVANTE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};

using Loaded = LoadedFunctions<FfmpegLibrary>;

Loaded load() {
  Loaded loaded;
  SharedLibraries libraries;
  if (!libraries.open(k_sonames, "FFmpeg's", loaded.error)) return loaded;
    // POSIX guarantees that a function's address from dlsym converts to a function pointer.
#define ZORVANTE_FFMPEG_FIND(name)                                                                        \
  loaded.functions.name =                                                                                 \
      reinterpret_cast<decltype(&::name)>(libraries.function(#name, "FFmpeg's libraries", loaded.error)); \
  if (!loaded.functions.name) return loaded;
  // The first name not found returns from load() at once, so ok is set only when the table is
  // complete.
  ZORVANTE_FFMPEG_FUNCTIONS(ZORVANTE_FFMPEG_FIND)
#undef ZORVANTE_FFMPEG_FIND
  loaded.ok = true;
  return loaded;
}

const Loaded& loaded_once() {
  // Initialised once, even with several threads calling; a failed load is kept too and not tried
  // again.
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

const FfmpegLibrary* load_ffmpeg(std::string& error) {
  return loaded_once().get(error);
}

const FfmpegLibrary& ffmpeg() {
  const Loaded& loaded = loaded_once();
  assert(loaded.ok);
  return loaded.functions;
}

}  // namespace zorvante
