// POSIX adapter for child processes.
//
// posix_spawn (glibc uses clone with CLONE_VFORK, so nothing of the parent's threads runs in the
// child before exec) with file actions that put the socket on CHILD_CHANNEL_FD and close every
// other descriptor above it, in case a library of the window left one without close-on-exec.
// Signals the child should not inherit as ignored or handled (SIGPIPE, SIGINT, SIGTERM, SIGHUP)
// are reset, the signal mask is emptied (the spawning worker thread may block some), and the
// child gets its own process group. SIGHUP keeps its default on purpose: when the parent dies
// while a child is stopped for a pause, the kernel sends the orphaned group SIGHUP and SIGCONT.
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quenvo::platform {
namespace {

ChildEnd end_from_status(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) {
    end.exited = true;
    end.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

// Our workers allocate a few large buffers per photo (a decoder's rows, a preview) and touch them
// at once; in huge pages their first use costs a few hundred page faults instead of thousands.
// glibc reads this setting only as its process starts, so it goes into the child's environment,
// after any tunables the user set.
constexpr std::string_view TUNABLES_VARIABLE = "GLIBC_TUNABLES";
constexpr std::string_view HUGE_PAGE_HEAP = "glibc.malloc.hugetlb=1";

// This process's environment with HUGE_PAGE_HEAP added to GLIBC_TUNABLES.
std::vector<std::string> child_environment() {
  std::vector<std::string> variables;
  std::string tunables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (variable.starts_with(TUNABLES_VARIABLE) &&
        variable.substr(TUNABLES_VARIABLE.size()).starts_with('=')) {
      tunables = variable.substr(TUNABLES_VARIABLE.size() + 1);
    } else {
      variables.emplace_back(variable);
    }
  }
  if (!tunables.empty()) tunables += ':';
  variables.push_back(std::string(TUNABLES_VARIABLE) + "=" + tunables +
                      std::string(HUGE_PAGE_HEAP));
  return variables;
}

// Starts the child with `child_end` as its channel; the child's pid or the error.
int spawn(const std::filesystem::path& program, int child_end, std::error_code& error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);

  posix_spawn_file_actions_adddup2(&actions, child_end, CHILD_CHANNEL_FD);
  posix_spawn_file_actions_addclosefrom_np(&actions, CHILD_CHANNEL_FD + 1);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> variables = child_environment();
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const int failed =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    error = std::error_code(failed, std::system_category());
    return -1;
  }
  return pid;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), channel_(std::exchange(other.channel_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (running()) kill();
    close_channel();
    pid_ = std::exchange(other.pid_, -1);
    channel_ = std::exchange(other.channel_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (running()) kill();
  close_channel();
}

void ChildProcess::close_channel() {
  if (channel_ >= 0) ::close(channel_);
  channel_ = -1;
}

bool ChildProcess::send(std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::send(channel_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    sent += std::size_t(put);
  }
  return true;
}

std::optional<std::size_t> ChildProcess::receive(std::span<std::uint8_t> buffer,
                                                 std::chrono::milliseconds timeout) {
  pollfd watch{channel_, POLLIN, 0};
  const int ready = ::poll(&watch, 1, int(std::min<std::int64_t>(timeout.count(), INT_MAX)));
  if (ready < 0) return errno == EINTR ? std::optional<std::size_t>(0) : std::nullopt;
  if (ready == 0) return 0;
  for (;;) {
    const ssize_t got = ::recv(channel_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;  // closed, or failed
    return std::size_t(got);
  }
}

void ChildProcess::suspend() {
  if (running()) ::kill(pid_, SIGSTOP);
}

void ChildProcess::resume() {
  if (running()) ::kill(pid_, SIGCONT);
}

void ChildProcess::lower_priority(int niceness) {
  // A failure leaves the child at the caller's priority: slower for others, never wrong.
  if (running()) ::setpriority(PRIO_PROCESS, id_t(pid_), niceness);
}

ChildEnd ChildProcess::reap_blocking() {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  pid_ = -1;
  close_channel();
  return got < 0 ? ChildEnd{} : end_from_status(status);
}

ChildEnd ChildProcess::kill() {
  if (!running()) return {};
  ::kill(pid_, SIGKILL);
  return reap_blocking();
}

ChildEnd ChildProcess::finish(std::chrono::milliseconds grace) {
  if (!running()) return {};
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      pid_ = -1;
      close_channel();
      return end_from_status(status);
    }
    if (got < 0 && errno != EINTR) {
      pid_ = -1;
      close_channel();
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) return kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<ChildProcess> spawn_child(const std::filesystem::path& program,
                                        std::error_code& error) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::error_code(errno, std::system_category());
    return std::nullopt;
  }
  // The child's end is duplicated onto CHILD_CHANNEL_FD in the child only (dup2 clears
  // close-on-exec there); every other program this process starts never sees either end.
  const int pid = spawn(program, ends[1], error);
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return std::nullopt;
  }
  ChildProcess child;
  child.pid_ = pid;
  child.channel_ = ends[0];
  return child;
}

std::filesystem::path running_program_dir() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

bool read_exact(int fd, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += std::size_t(n);
  }
  return true;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + put, bytes.size() - put, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += std::size_t(n);
  }
  return true;
}

bool is_channel(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

void exit_when_channel_closes(int fd) {
  // A small thread that only waits: POLLRDHUP reports the peer's close without reading, so the
  // requests on the same socket stay for the main thread.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, 64 * 1024));
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  static_assert(sizeof(void*) >= sizeof(int));
  const auto watch = [](void* argument) -> void* {
    pollfd channel{int(reinterpret_cast<std::intptr_t>(argument)), POLLRDHUP, 0};
    for (;;) {
      const int ready = ::poll(&channel, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready != 0) ::_exit(0);
    }
  };
  ::pthread_create(&thread, &attributes, watch, reinterpret_cast<void*>(std::intptr_t(fd)));
  pthread_attr_destroy(&attributes);
}

}  // namespace quenvo::platform
