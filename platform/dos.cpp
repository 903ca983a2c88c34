/*
 * Answers the program's DOS calls out of the emulator's own memory: "$"-ended text to the console,
 * read-only files, and a list of memory blocks in address order. A file name resolves through two
 * maps keyed in upper case, and opening turns it into shared bytes plus a position, so reads and
 * seeks afterwards touch no host file. Each block is counted in paragraphs after a one-paragraph
 * header, and neighbouring free blocks are joined, which lets a resize look no further than the
 * next block. The first block is in use, so an allocation can succeed once a resize or release has
 * given something back.
 */
#include "platform/dos.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/text_console.h"

namespace zorvante {

namespace {
// The cast keeps bytes from 0x80 up from reaching toupper as negative values, for which its result
// is undefined.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The whole file in one read of its size (a byte at a time through a stream iterator took 30 M instructions
// for the show's data file); nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
  // Opening at the end makes tellg give the size; seekg then goes back for the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  // A short read counts as a failure, so a caller gets the full contents or nothing.
  if (in.gcount() != std::streamsize(size)) return std::nullopt;
  return bytes;
}
}  // namespace

// Returns what is wrong, or nullopt for no objection. A missing path or a failed status query also
// gives nullopt, so the caller still has to handle an open that fails.
std::optional<std::string> not_a_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none:
      return std::nullopt;
    case std::filesystem::file_type::directory:
      return "is a directory";
    case std::filesystem::file_type::fifo:
      return "is a FIFO (named pipe)";
    case std::filesystem::file_type::character:
      return "is a character device";
    case std::filesystem::file_type::block:
      return "is a block device";
    case std::filesystem::file_type::socket:
      return "is a socket";
    default:
      return "is not a regular file";
  }
}

Dos::Dos(Memory& memory, TextConsole& console, DosConfig config)
    : memory_(memory), console_(console), config_(config) {
  // At load the program owns every paragraph from its PSP to the top of conventional memory.
  blocks_.push_back(
      {uint16_t(config_.psp_seg - 1), uint16_t(config_.memory_top_seg - config_.psp_seg), true});
}

void Dos::map_file(const std::string& dos_name, std::filesystem::path host_path, FileBytes already_read) {
  names_[upper(dos_name)] = std::move(host_path);
  if (already_read) {
    byte_files_[upper(dos_name)] = std::move(already_read);
  } else {
    // Without this, bytes from an earlier mapping would win over the new path, since opening looks
    // in byte_files_ first.
    byte_files_.erase(upper(dos_name));
  }
}

void Dos::map_bytes(const std::string& dos_name, std::vector<uint8_t> bytes) {
  byte_files_[upper(dos_name)] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

std::optional<std::filesystem::path> Dos::host_path(const std::string& dos_name) const {
  const auto it = names_.find(upper(dos_name));
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

void Dos::print_string(FarPtr text) {
  // A program's string without its "$" would run through memory: stop after one segment, as a bug guard.
  for (uint32_t i = 0; i < 0x10000; ++i) {
    // The cast wraps the offset from 0xFFFF to 0, so the scan stays in its segment.
    const uint8_t c = memory_.read8(text.segment, uint16_t(text.offset + i));
    if (c == '$') return;
    console_.put(c);
  }
}

std::optional<uint16_t> Dos::open_read_only(FarPtr name) {
  std::string dos_name;
  // A name ends at its zero byte or after 128 characters.
  for (uint16_t i = 0; i < 128; ++i) {
    const uint8_t c = memory_.read8(name.segment, uint16_t(name.offset + i));
    if (c == 0) break;
    dos_name += char(c);
  }
  OpenFile file;
  if (const auto bytes = byte_files_.find(upper(dos_name)); bytes != byte_files_.end()) {
    // The handle shares ownership of the bytes, so mapping the name anew leaves files already open
    // unchanged.
    file.bytes = bytes->second;
    return add_open_file(std::move(file));
  }
  const auto it = names_.find(upper(dos_name));
  if (it == names_.end()) return std::nullopt;
  // Only a regular file: a FIFO or a device would block here or never end.
  if (not_a_regular_file(it->second)) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = read_whole_file(it->second);
  if (!bytes) return std::nullopt;
  file.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
  return add_open_file(std::move(file));
}

uint16_t Dos::add_open_file(OpenFile file) {
  // Handles 0 to 4 are the standard devices.
  uint16_t handle = 5;
  while (files_.count(handle)) ++handle;
  files_[handle] = std::move(file);
  return handle;
}

uint16_t Dos::read(uint16_t handle, uint16_t count, FarPtr dest) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return 0;
  OpenFile& file = it->second;
  const uint32_t available =
      file.position < file.bytes->size() ? uint32_t(file.bytes->size()) - file.position : 0;
  // With 100 bytes, position 90 and count 64, this gives 10. An unknown handle also reads as 0
  // bytes, the same as the end of the file.
  const uint16_t n = uint16_t(std::min<uint32_t>(count, available));
  if (n == 0) return 0;  // at or past the end: no bytes, and no span from beyond the file
  memory_.write_block(dest.segment, dest.offset, std::span(*file.bytes).subspan(file.position, n));
  file.position += n;
  return n;
}

std::optional<uint32_t> Dos::seek(uint16_t handle, SeekFrom method, int32_t offset) {
  const auto it = files_.find(handle);
  if (it == files_.end()) return std::nullopt;
  OpenFile& file = it->second;
  int64_t base = 0;
  if (method == SeekFrom::current) base = file.position;
  if (method == SeekFrom::end) base = int64_t(file.bytes->size());
  // Signed 64-bit arithmetic lets a move before the start show as negative; the position is then
  // left alone. In a 100-byte file, -10 from the end gives 90. A target past the end is accepted,
  // and read then returns 0.
  const int64_t target = base + offset;
  if (target < 0) return std::nullopt;  // DOS refuses to move before the start
  file.position = uint32_t(target);
  return file.position;
}

std::optional<uint32_t> Dos::position(uint16_t handle) const {
  const auto it = files_.find(handle);
  if (it == files_.end()) return std::nullopt;
  return it->second.position;
}

std::vector<Dos::Block>::iterator Dos::find_block(uint16_t segment) {
  // Callers name a block by its first data paragraph, one above its header. Free blocks do not
  // match, so releasing twice fails.
  return std::find_if(blocks_.begin(), blocks_.end(),
                      [&](const Block& b) { return b.used && uint16_t(b.mcb + 1) == segment; });
}

void Dos::merge_free() {
  for (std::size_t i = 0; i + 1 < blocks_.size();) {
    if (!blocks_[i].used && !blocks_[i + 1].used) {
      // The swallowed header becomes usable too: 10 and 5 paragraphs join into 16. The index stays
      // put, so a run of several free blocks collapses into one.
      blocks_[i].paragraphs = uint16_t(blocks_[i].paragraphs + 1 + blocks_[i + 1].paragraphs);
      blocks_.erase(blocks_.begin() + std::ptrdiff_t(i + 1));
    } else {
      ++i;
    }
  }
}

std::optional<uint16_t> Dos::allocate(uint16_t paragraphs) {
  // First fit, as DOS does by default.
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.used || b.paragraphs < paragraphs) continue;
    if (b.paragraphs > paragraphs) {
      // The remainder pays for its own header: taking 0x40 from 0x100 paragraphs at header 0x1000
      // leaves 0xBF at header 0x1041. One spare paragraph makes a free block of size 0, which a
      // later merge can recover.
      const Block rest{uint16_t(b.mcb + 1 + paragraphs), uint16_t(b.paragraphs - paragraphs - 1), false};
      b.paragraphs = paragraphs;
      blocks_.insert(blocks_.begin() + std::ptrdiff_t(i + 1), rest);
    }
    // Indexed afresh because the insert may have moved the vector's storage, leaving b dangling.
    blocks_[i].used = true;
    return uint16_t(blocks_[i].mcb + 1);
  }
  return std::nullopt;
}

bool Dos::release(uint16_t segment) {
  const auto it = find_block(segment);
  if (it == blocks_.end()) return false;
  it->used = false;
  merge_free();
  return true;
}

// Resizes in place, so the segment stays valid; a request that does not fit changes nothing.
bool Dos::resize(uint16_t segment, uint16_t paragraphs) {
  auto it = find_block(segment);
  if (it == blocks_.end()) return false;
  // Take the following free block in, then give back what is not wanted.
  const auto next = it + 1;
  // Held in 32 bits so that adding the neighbour and its header cannot wrap.
  uint32_t room = it->paragraphs;
  if (next != blocks_.end() && !next->used) room += 1u + next->paragraphs;
  if (paragraphs > room) return false;
  if (next != blocks_.end() && !next->used) {
    it->paragraphs = uint16_t(room);
    // The erase invalidates the old iterator; the one it returns points just past the grown block,
    // hence the step back.
    it = blocks_.erase(next) - 1;
  }
  if (it->paragraphs > paragraphs) {
    const Block rest{uint16_t(it->mcb + 1 + paragraphs), uint16_t(it->paragraphs - paragraphs - 1), false};
    it->paragraphs = paragraphs;
    blocks_.insert(it + 1, rest);
  }
  merge_free();
  return true;
}

// The largest request allocate can meet now; 0 when nothing is free.
uint16_t Dos::largest_free() const {
  uint16_t largest = 0;
  for (const Block& b : blocks_)
    if (!b.used) largest = std::max(largest, b.paragraphs);
  return largest;
}

uint32_t Dos::free_paragraphs() const {
  uint32_t sum = 0;
  for (const Block& b : blocks_)
    if (!b.used) sum += b.paragraphs;
  return sum;
}

// The whole file whatever the position, or null for an unknown handle.
Dos::FileBytes Dos::file_bytes(uint16_t handle) const {
  const auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second.bytes;
}

// Does not return: the exception unwinds the program's calls and carries the return code to its
// catcher.
void Dos::terminate(uint8_t return_code) {
  throw ProgramTerminated{return_code};
}

}  // namespace zorvante
