#include "host/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>
#include <cassert>

namespace zorvante {

namespace {

#define ZORVANTE_STRING(x) #x
#define ZORVANTE_SONAME(lib, major) "lib" lib ".so." ZORVANTE_STRING(major)
// libavformat first: a function is looked up in each in turn (and their own dependencies).
constexpr std::array<const char*, 3> k_sonames = {ZORVANTE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                                  ZORVANTE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                                  ZORVANTE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};

struct Loaded {
  FfmpegLibrary functions;
  bool ok = false;
  std::string error;
};

Loaded load() {
  Loaded loaded;
  std::array<void*, k_sonames.size()> handles{};
  for (std::size_t i = 0; i < k_sonames.size(); ++i) {
    // Never closed: the functions stay in use until the program ends.
    handles[i] = dlopen(k_sonames[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      loaded.error = std::string("cannot load FFmpeg's ") + k_sonames[i] + " (" + (why ? why : "not found") + ")";
      return loaded;
    }
  }
  const auto find = [&](const char* name) -> void* {
    for (void* handle : handles)
      if (void* f = dlsym(handle, name)) return f;
    loaded.error = std::string("FFmpeg's libraries lack ") + name;
    return nullptr;
  };
  // POSIX guarantees that a function's address from dlsym converts to a function pointer.
#define ZORVANTE_FFMPEG_FIND(name)                                               \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));     \
  if (!loaded.functions.name) return loaded;
  ZORVANTE_FFMPEG_FUNCTIONS(ZORVANTE_FFMPEG_FIND)
#undef ZORVANTE_FFMPEG_FIND
  loaded.ok = true;
  return loaded;
}

const Loaded& loaded_once() {
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

const FfmpegLibrary* load_ffmpeg(std::string& error) {
  const Loaded& loaded = loaded_once();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

const FfmpegLibrary& ffmpeg() {
  const Loaded& loaded = loaded_once();
  assert(loaded.ok);
  return loaded.functions;
}

}  // namespace zorvante
