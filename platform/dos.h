#pragma once
// The DOS services a real-mode program calls: print a "$"-terminated string, open a file read-only, read,
// move the file pointer, the memory arena in 16-byte paragraphs, and terminate. Files are the host files the
// front end maps DOS names to; each is read whole at open, so a run never sees the host file change.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace zorvante {

class TextConsole;

// Terminate: the program has ended with this return code. Thrown through the program's own frames.
struct ProgramTerminated {
  int return_code = 0;
};

struct DosConfig {
  // The program segment prefix. The program's block starts here and at load spans all memory up to
  // `memory_top_seg`: 0xA000 - 0x0F00 paragraphs leave about 580 KB, as a clean boot did.
  uint16_t psp_seg = 0x0F00;
  uint16_t memory_top_seg = 0xA000;
};

// nullopt for a regular file (or a link to one) and for a missing one; otherwise what the path is instead
// ("is a directory", "is a FIFO (named pipe)", ...): reading a FIFO or a device would wait or never end.
std::optional<std::string> not_a_regular_file(const std::filesystem::path& path);

class Dos {
 public:
  static constexpr uint16_t k_error_file_not_found = 2;
  static constexpr uint16_t k_error_no_memory = 8;

  Dos(Memory& memory, TextConsole& console, DosConfig config = {});

  // A file's bytes, shared by every handle open on it.
  using FileBytes = std::shared_ptr<const std::vector<uint8_t>>;

  // DOS file names (upper-cased, as DOS compares them) to host paths. Only mapped names can be opened.
  // `already_read`: the file's bytes as the front end read (and checked) them, opened in place of reading
  // the file again.
  void map_file(const std::string& dos_name, std::filesystem::path host_path,
                FileBytes already_read = nullptr);
  // A DOS name for bytes held in memory (a tool's module already read, a fuzz input): opened as a file is.
  void map_bytes(const std::string& dos_name, std::vector<uint8_t> bytes);
  // The host path a DOS name is mapped to, for messages that name the file the user gave.
  std::optional<std::filesystem::path> host_path(const std::string& dos_name) const;

  void print_string(FarPtr text);
  // Returns the handle, or nullopt (DOS sets carry and an error code; the show never looks).
  std::optional<uint16_t> open_read_only(FarPtr name);
  // Reads at most `count` bytes (at most 65,535) to `dest`; returns the count actually read.
  uint16_t read(uint16_t handle, uint16_t count, FarPtr dest);
  enum class SeekFrom : uint8_t { start = 0, current = 1, end = 2 };
  // Returns the new position, or nullopt for a bad handle.
  std::optional<uint32_t> seek(uint16_t handle, SeekFrom method, int32_t offset);
  std::optional<uint32_t> position(uint16_t handle) const;

  // The memory arena. Each block is preceded by its one-paragraph control block.
  std::optional<uint16_t> allocate(uint16_t paragraphs);
  bool release(uint16_t segment);
  bool resize(uint16_t segment, uint16_t paragraphs);
  uint16_t largest_free() const;
  uint32_t free_paragraphs() const;

  [[noreturn]] void terminate(uint8_t return_code);

  // The bytes open on `handle` (null for a bad handle).
  FileBytes file_bytes(uint16_t handle) const;

  uint16_t psp_seg() const { return config_.psp_seg; }
  int open_count() const { return int(files_.size()); }

 private:
  struct Block {
    uint16_t mcb = 0;  // the control block's segment; the block's memory starts one paragraph later
    uint16_t paragraphs = 0;
    bool used = false;
  };
  struct OpenFile {
    FileBytes bytes;
    uint32_t position = 0;
  };

 public:
  // The open files with their positions and the memory arena, for a snapshot put back in place
  // (Machine::save_state); the mapped names stay as the front end set them.
  struct State {
    std::map<uint16_t, OpenFile> files;
    std::vector<Block> blocks;
  };
  State save_state() const { return {files_, blocks_}; }
  void restore_state(const State& state) {
    files_ = state.files;
    blocks_ = state.blocks;
  }

 private:
  uint16_t add_open_file(OpenFile file);
  std::vector<Block>::iterator find_block(uint16_t segment);
  void merge_free();

  Memory& memory_;
  TextConsole& console_;
  DosConfig config_;
  std::map<std::string, std::filesystem::path> names_;
  std::map<std::string, FileBytes> byte_files_;
  std::map<uint16_t, OpenFile> files_;
  std::vector<Block> blocks_;
};

}  // namespace zorvante
