#pragma once
// The text screen's font, read from one of the system's console fonts: PSF (version 1 or 2, gzip-compressed
// or plain) of 8x16 glyphs, its Unicode table mapping each code page 437 character to a glyph (a font without
// a table is taken to be in code page 437 order).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "session/text_screen.h"

namespace zorvante {

struct LoadedConsoleFont {
  ConsoleFont font;
  int missing = 0;  // code page 437 characters the file has no glyph for; drawn as an outlined box
};

// Decodes a PSF font already in memory; nullopt and `error` when it is not one or not 8x16.
std::optional<LoadedConsoleFont> parse_psf_font(std::span<const uint8_t> bytes, std::string& error);
// Reads and decodes `path`.
std::optional<LoadedConsoleFont> read_psf_font(const std::filesystem::path& path, std::string& error);

// The console fonts looked for, best first: the classic VGA font with all of code page 437 (Debian's
// console-data), then the VGA-style Unicode font most Debian systems have (console-setup).
std::vector<std::filesystem::path> console_font_candidates();

// The first candidate that reads; otherwise every glyph an outlined box and `warning` says what to install.
ConsoleFont load_console_font(std::string& warning);

}  // namespace zorvante
