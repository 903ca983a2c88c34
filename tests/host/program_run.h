#pragma once
// The program `zorvante` started as a child process, as a user starts it: in a folder of the test's own, its
// standard output and error into files there, its standard input from a pipe the test holds (so a question
// waits), optionally under a file-size limit or on SDL's offscreen drivers. The test signals it and waits for
// its end.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_command.h"

namespace zorvante::testing {

struct ProgramSettings {
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, in bytes
  bool window = false;                    // SDL's offscreen video and dummy sound
};

class ProgramRun {
 public:
  // Starts `program` with `args` in `dir`.
  ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& dir, const ProgramSettings& settings = {})
      : dir_(dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    input_ = fds[1];
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      dup2(fds[0], 0);
      const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      close(fds[0]);
      close(fds[1]);
      if (settings.file_size_limit) {
        const rlimit limit{*settings.file_size_limit, *settings.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (settings.window) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[0]);
  }
  ~ProgramRun() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  // Polls `ready` every millisecond for up to `seconds`; false when it never held or the program ended first.
  template <typename Ready>
  bool wait_until(Ready ready, double seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) return true;
      if (ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Whether the program has ended (it is then reaped).
  bool ended() {
    if (status_) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = raw;
    return true;
  }
  // The raw wait status once it ends, or nullopt when it is still running after `seconds`.
  std::optional<int> wait(double seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return status_;
  }
  std::string out() const { return slurp(dir_ / "out.txt"); }
  std::string err() const { return slurp(dir_ / "err.txt"); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int input_ = -1;  // held open: the question waits for a key
  std::optional<int> status_;
};

// The 32-bit little-endian value at `at` of `bytes`.
inline uint32_t u32_at(const std::string& bytes, std::size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Whether `bytes` is a WAV file whose header counts exactly the data that follows it.
inline bool wav_header_matches(const std::string& bytes) {
  return bytes.size() >= 44 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(36, 4, "data") == 0 &&
         u32_at(bytes, 4) + 8u == bytes.size() && u32_at(bytes, 40) + 44u == bytes.size();
}

}  // namespace zorvante::testing
