#pragma once
// --inspect-at FRAME --inspect-out FILE.png and --state-at FRAME --state-out FILE.json: the inspector's
// picture and its state as JSON at one shown frame of a headless run, gathered while the machine is at that
// frame. Reading it changes nothing in the run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/capture/captures.h"

namespace zorvante {

struct InspectorCaptureConfig {
  std::optional<uint64_t> picture_frame;
  std::filesystem::path picture_path;
  std::optional<uint64_t> state_frame;
  std::filesystem::path state_path;
};

// Null when nothing is asked for.
std::unique_ptr<Capture> open_inspector_capture(const InspectorCaptureConfig& config);

// The inspector's RGBA picture as a PNG (8-bit RGB, colour type 2).
std::optional<std::string> write_rgba_png(const std::filesystem::path& path, int width, int height,
                                          const uint32_t* rgba);

}  // namespace zorvante
