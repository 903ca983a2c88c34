#include "host/sdl_library.h"

#include <array>
#include <cassert>

#include "host/shared_library.h"

namespace zorvante {

namespace {

// SDL2 keeps this name for every 2.x release.
constexpr std::array<const char*, 1> k_sonames = {"libSDL2-2.0.so.0"};

using Loaded = LoadedFunctions<SdlLibrary>;

Loaded load() {
  Loaded loaded;
  SharedLibraries library;
  if (!library.open(k_sonames, "SDL2's", loaded.error)) return loaded;
    // POSIX guarantees that a function's address from dlsym converts to a function pointer.
#define ZORVANTE_SDL_FIND(name)                                                           \
  loaded.functions.name =                                                                 \
      reinterpret_cast<decltype(&::name)>(library.function(#name, "SDL2", loaded.error)); \
  if (!loaded.functions.name) return loaded;
  ZORVANTE_SDL_FUNCTIONS(ZORVANTE_SDL_FIND)
#undef ZORVANTE_SDL_FIND
  loaded.ok = true;
  return loaded;
}

const Loaded& loaded_once() {
  static const Loaded loaded = load();
  return loaded;
}

}  // namespace

const SdlLibrary* load_sdl(std::string& error) {
  return loaded_once().get(error);
}

const SdlLibrary& sdl() {
  const Loaded& loaded = loaded_once();
  assert(loaded.ok);
  return loaded.functions;
}

}  // namespace zorvante
