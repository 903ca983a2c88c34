/*
 * Fills one table of FFmpeg function pointers on first use and keeps the outcome, success or
 * failure, for the rest of the run. load_ffmpeg must have succeeded before ffmpeg() is called, as
 * the latter only asserts that the table was filled.
 */
#include "host/system/ffmpeg_library.h"

#include <array>

#include "host/system/shared_library.h"

namespace zorvante {

namespace {

#define ZORVANTE_STRING(x) #x
// The major version goes through a second macro because # does not expand its argument: here it
// turns into its number first, so a major of 60 gives "libavformat.so.60" and not the macro's
// name.
#define ZORVANTE_SONAME(lib, major) "lib" lib ".so." ZORVANTE_STRING(major)
// A function is looked up in each in turn.
constexpr std::array<const char*, 3> k_sonames = {ZORVANTE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                                  ZORVANTE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                                  ZORVANTE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};

using Loaded = LoadedFunctions<FfmpegLibrary>;

const Loaded& loaded_once() {
  static const Loaded loaded = load_functions<FfmpegLibrary>(
      k_sonames, "FFmpeg's",
      [](const SharedLibraries& libraries, FfmpegLibrary& functions, std::string& error) {
  // POSIX guarantees that a function's address from dlsym converts to a function pointer.
#define ZORVANTE_FFMPEG_FIND(name)                                                                 \
  functions.name =                                                                                 \
      reinterpret_cast<decltype(&::name)>(libraries.function(#name, "FFmpeg's libraries", error)); \
  if (!functions.name) return false;
        ZORVANTE_FFMPEG_FUNCTIONS(ZORVANTE_FFMPEG_FIND)
#undef ZORVANTE_FFMPEG_FIND
        return true;
      });
  return loaded;
}

}  // namespace

const FfmpegLibrary* load_ffmpeg(std::string& error) {
  return loaded_once().get(error);
}

const FfmpegLibrary& ffmpeg() {
  return loaded_once().loaded();
}

}  // namespace zorvante
