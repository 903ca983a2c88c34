#include "host/system/sdl_library.h"

#include <array>

#include "host/system/shared_library.h"

namespace zorvante {

namespace {

// SDL2 keeps this name for every 2.x release.
constexpr std::array<const char*, 1> k_sonames = {"libSDL2-2.0.so.0"};

using Loaded = LoadedFunctions<SdlLibrary>;

const Loaded& loaded_once() {
  static const Loaded loaded = load_functions<SdlLibrary>(
      k_sonames, "SDL2's", [](const SharedLibraries& libraries, SdlLibrary& functions, std::string& error) {
  // POSIX guarantees that a function's address from dlsym converts to a function pointer.
#define ZORVANTE_SDL_FIND(name)                                                                   \
  functions.name = reinterpret_cast<decltype(&::name)>(libraries.function(#name, "SDL2", error)); \
  if (!functions.name) return false;
        ZORVANTE_SDL_FUNCTIONS(ZORVANTE_SDL_FIND)
#undef ZORVANTE_SDL_FIND
        return true;
      });
  return loaded;
}

}  // namespace

const SdlLibrary* load_sdl(std::string& error) {
  return loaded_once().get(error);
}

const SdlLibrary& sdl() {
  return loaded_once().loaded();
}

}  // namespace zorvante
