/*
 * Writes a regular file under a temporary name and renames it into place once closed. create()
 * settles the target and opens the descriptor, write() appends, and commit() must come last, since
 * an object destroyed without it deletes its part file. After a failure or a commit the descriptor
 * is -1 and further calls report EBADF.
 */
#include "host/system/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace zorvante {

std::filesystem::path through_links(const std::filesystem::path& path) {
  // As the kernel does, a chain of at most 40 links; past that, or at an unreadable link, the name itself
  // (opening it then says what is wrong).
  std::filesystem::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return path;
    // A relative target counts from the link's folder: /out/a.wav pointing to b/c.wav gives
    // /out/b/c.wav, which may be a link again.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return path;
}

std::filesystem::path part_name(const std::filesystem::path& path) {
  return std::filesystem::path(path.string() + ".part");
}

std::unique_ptr<WholeFile> WholeFile::create(const std::filesystem::path& path, std::string& error) {
  struct stat st {};
  // stat follows links, so a link to a directory is refused too, while a dangling link counts as
  // not existing and its missing target is what gets created.
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return nullptr;
  }
  // A device, a pipe or a socket is written in place.
  const bool direct = exists && !S_ISREG(st.st_mode);
  const std::filesystem::path target = direct ? path : through_links(path);
  const std::filesystem::path part = direct ? path : part_name(target);
  // O_TRUNC empties a part file that an earlier run left behind.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (direct ? 0 : O_TRUNC), 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<WholeFile>(new WholeFile(target, part, fd, direct));
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!direct_ && !part_.empty()) ::unlink(part_.c_str());
}

std::optional<std::string> WholeFile::fail(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!direct_) ::unlink(part_.c_str());
  part_.clear();
  return std::string(std::strerror(error));
}

std::optional<std::string> WholeFile::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return std::string(std::strerror(EBADF));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write cut short (the disk just filled) comes back with the reason at the next one.
    if (n < 0) return fail(errno);
    bytes = bytes.subspan(std::size_t(n));
  }
  return std::nullopt;
}

std::optional<std::string> WholeFile::commit() {
  if (fd_ < 0) return std::string(std::strerror(EBADF));
  // fd_ is given up before the close, so neither fail() nor the destructor closes the same number
  // again, even when close reports an error.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(errno);
  if (!direct_ && ::rename(part_.c_str(), target_.c_str()) != 0) return fail(errno);
  // An empty part_ tells the destructor that there is nothing left to remove.
  part_.clear();
  return std::nullopt;
}

std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::span<const uint8_t> bytes) {
  std::string error;
  std::unique_ptr<WholeFile> file = WholeFile::create(path, error);
  if (!file) return path.string() + ": " + error;
  if (auto failure = file->write(bytes)) return path.string() + ": " + *failure;
  if (auto failure = file->commit()) return path.string() + ": " + *failure;
  return std::nullopt;
}

}  // namespace zorvante
