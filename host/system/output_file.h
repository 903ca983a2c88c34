#pragma once
// How every output file of the programs is put in place (--frames files, --frame-hashes, --wav, --video): a
// symbolic link at its name is written through, the link left as it is; and a file that must appear whole or
// not at all is written under NAME.part in the same folder and renamed to NAME once written and closed, so a
// full disk, a file-size limit or a crash never leaves half a file under the name.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace zorvante {

// The file `path` stands for: a symbolic link at it followed to its target, link after link (a relative
// target from the link's folder); `path` itself when it is no link.
std::filesystem::path through_links(const std::filesystem::path& path);

// NAME.part beside NAME: the name a file is written under until it is whole.
std::filesystem::path part_name(const std::filesystem::path& path);

// A file written under its part name and renamed to its own once whole. A device or a pipe at the name (say
// /dev/stdout) is written in place instead, as nothing can be renamed onto it.
class WholeFile {
 public:
  // Opens the part file for `path`; null, and `error` (the reason, as strerror says it), when it cannot be
  // made or `path` is a directory.
  static std::unique_ptr<WholeFile> create(const std::filesystem::path& path, std::string& error);
  // Removes the part file unless commit() put it in place.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Appends `bytes`; nullopt, or the reason it could not (the part file is then removed).
  std::optional<std::string> write(std::span<const uint8_t> bytes);
  // Closes the part file and renames it to its name; nullopt, or the reason it could not (the part file is
  // then removed, and the name keeps what it had).
  std::optional<std::string> commit();

 private:
  WholeFile(std::filesystem::path target, std::filesystem::path part, int fd, bool direct)
      : target_(std::move(target)), part_(std::move(part)), fd_(fd), direct_(direct) {}
  std::optional<std::string> fail(int error);

  std::filesystem::path target_;
  std::filesystem::path part_;
  int fd_;
  bool direct_;
};

// `bytes` as the file `path`, whole or not at all (WholeFile); nullopt, or "PATH: reason".
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::span<const uint8_t> bytes);

}  // namespace zorvante
