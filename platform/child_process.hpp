// Child processes of ours that talk to their parent over one socket: how the parent starts,
// watches, pauses and ends them, and what a child uses to find its channel.
//
// A child is one of our own programs started with posix_spawn (never fork without exec: the
// window is a multi-threaded GTK process). It gets a stream socket as CHILD_CHANNEL_FD, standard
// input and output on /dev/null (the CLI's standard output carries its answer), standard error
// shared with the parent, no other descriptor, and a process group of its own, so a Ctrl+C in a
// terminal reaches the parent (which stops the scan) and not the children. Sending never raises
// SIGPIPE. On another system only this file and process_limits change.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace quenvo::platform {

// The descriptor on which a child finds its socket to the parent.
inline constexpr int CHILD_CHANNEL_FD = 3;

// How a child ended.
struct ChildEnd {
  bool exited = false;  // it returned from main or called exit
  int exit_code = 0;    // when exited
  int signal = 0;       // the signal that ended it, when not exited
  bool killed() const { return !exited && signal != 0; }
};

// One running child and the parent's end of its socket. Move-only; destroying one that has not
// been ended kills it (SIGKILL) and reaps it, so no child outlives its owner.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool running() const { return pid_ > 0; }
  int channel() const { return channel_; }

  // Whole message out; false when the child is gone or the socket failed.
  bool send(std::span<const std::uint8_t> bytes);
  // Waits at most `timeout` for bytes and reads what is there into `buffer`: the count read,
  // 0 when nothing came in time, nothing when the child closed its end or the socket failed.
  std::optional<std::size_t> receive(std::span<std::uint8_t> buffer,
                                     std::chrono::milliseconds timeout);

  // SIGSTOP / SIGCONT: a stopped child uses no processor until it is continued.
  void suspend();
  void resume();
  // Lowers the child's priority to `niceness` (0–19): it then runs on what other work leaves of
  // the processor. Only ever lowered: raising it again needs a privilege the program has not.
  void lower_priority(int niceness);

  // SIGKILL, then reaps it. The child counts as ended by SIGKILL.
  ChildEnd kill();
  // Reaps a child that closed its socket: waits up to `grace` for it to end, then kills it.
  ChildEnd finish(std::chrono::milliseconds grace);

  friend std::optional<ChildProcess> spawn_child(const std::filesystem::path& program,
                                                 std::error_code& error);

 private:
  ChildEnd reap_blocking();
  void close_channel();

  int pid_ = -1;
  int channel_ = -1;
};

// Starts `program` (no arguments) as a child, with this process's environment and glibc's
// huge-page heap turned on (GLIBC_TUNABLES); nothing, with the system's error, when it cannot.
std::optional<ChildProcess> spawn_child(const std::filesystem::path& program,
                                        std::error_code& error);

// The folder that holds the running program (from /proc/self/exe); empty when unknown.
std::filesystem::path running_program_dir();

// In a child: reads exactly buffer.size() bytes from `fd`; false at the end of the stream.
bool read_exact(int fd, std::span<std::uint8_t> buffer);
// In a child: writes all of `bytes` to `fd`; false when the parent is gone.
bool write_all(int fd, std::span<const std::uint8_t> bytes);
// In a child: whether `fd` is a stream socket (the child was started by its parent, not by hand).
bool is_channel(int fd);
// In a child: ends the process at once when the parent's end of `fd` closes, even while the main
// thread is busy (a photo that makes a reader loop for ever must not outlive the application).
void exit_when_channel_closes(int fd);

}  // namespace quenvo::platform
