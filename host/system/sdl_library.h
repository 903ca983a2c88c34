#pragma once
// SDL2's functions the window and the live sound call, taken from the shared library the first time a
// window or a sound device is opened. Linked into the program, SDL2 brings its X11, Wayland and sound-server
// libraries that the dynamic loader would map and relocate at every start (some 9 ms), though a headless
// run calls none of it.
#include <SDL.h>

#include <string>

namespace zorvante {

#define ZORVANTE_SDL_FUNCTIONS(X)       \
  X(SDL_CloseAudioDevice)               \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateRenderer)                 \
  X(SDL_CreateTexture)                  \
  X(SDL_CreateWindow)                   \
  X(SDL_DestroyRenderer)                \
  X(SDL_DestroyTexture)                 \
  X(SDL_DestroyWindow)                  \
  X(SDL_FreeSurface)                    \
  X(SDL_GetCurrentDisplayMode)          \
  X(SDL_GetCurrentVideoDriver)          \
  X(SDL_GetDisplayUsableBounds)         \
  X(SDL_GetError)                       \
  X(SDL_GetRendererInfo)                \
  X(SDL_GetRendererOutputSize)          \
  X(SDL_GetWindowDisplayIndex)          \
  X(SDL_GetWindowFlags)                 \
  X(SDL_GetWindowSize)                  \
  X(SDL_InitSubSystem)                  \
  X(SDL_LockAudioDevice)                \
  X(SDL_LockTexture)                    \
  X(SDL_OpenAudioDevice)                \
  X(SDL_PauseAudioDevice)               \
  X(SDL_PollEvent)                      \
  X(SDL_QuitSubSystem)                  \
  X(SDL_RenderClear)                    \
  X(SDL_RenderCopy)                     \
  X(SDL_RenderPresent)                  \
  X(SDL_RenderTargetSupported)          \
  X(SDL_SetHint)                        \
  X(SDL_SetRenderDrawColor)             \
  X(SDL_SetRenderTarget)                \
  X(SDL_SetTextureBlendMode)            \
  X(SDL_SetTextureScaleMode)            \
  X(SDL_SetWindowFullscreen)            \
  X(SDL_SetWindowIcon)                  \
  X(SDL_SetWindowMinimumSize)           \
  X(SDL_ShowCursor)                     \
  X(SDL_UnlockAudioDevice)              \
  X(SDL_UnlockTexture)                  \
  X(SDL_getenv)

struct SdlLibrary {
#define ZORVANTE_SDL_POINTER(name) decltype(&::name) name = nullptr;
  ZORVANTE_SDL_FUNCTIONS(ZORVANTE_SDL_POINTER)
#undef ZORVANTE_SDL_POINTER
};

// Loads the library once (later calls return the same answer); nullptr and `error`, one line naming the
// library and what is wrong, when it cannot be loaded.
const SdlLibrary* load_sdl(std::string& error);
// The functions after a successful load_sdl.
const SdlLibrary& sdl();

}  // namespace zorvante
