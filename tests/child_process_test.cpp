// Children start with this process's environment, and with glibc's huge-page heap added to the
// tunables the user may have set.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "platform/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a child that writes its GLIBC_TUNABLES and one other variable to its channel says.
std::string child_says(const fs::path& script) {
  std::error_code error;
  std::optional<ChildProcess> child = spawn_child(script, error);
  if (!child) return "not started: " + error.message();
  std::string said;
  std::array<std::uint8_t, 256> buffer{};
  for (;;) {
    const std::optional<std::size_t> got = child->receive(buffer, 5000ms);
    if (!got || *got == 0) break;
    said.append(buffer.begin(), buffer.begin() + std::ptrdiff_t(*got));
  }
  child->finish(1000ms);
  return said;
}

TEST(ChildProcess, GetsTheEnvironmentWithTheHugePageHeap) {
  testing::TempDir folder;
  const fs::path script = folder / "tell";
  testing::write_file(script,
                      "#!/bin/sh\nprintf '%s|%s' \"$GLIBC_TUNABLES\" \"$QUENVO_PASSED\" >&3\n");
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("QUENVO_PASSED", "kept", 1);

  struct Case {
    const char* users;  // the user's GLIBC_TUNABLES, nullptr for none
    const char* child;  // what the child sees
  };
  for (const Case c :
       {Case{nullptr, "glibc.malloc.hugetlb=1|kept"},
        Case{"glibc.malloc.check=0", "glibc.malloc.check=0:glibc.malloc.hugetlb=1|kept"}}) {
    SCOPED_TRACE(c.users ? c.users : "none");
    if (c.users) {
      ::setenv("GLIBC_TUNABLES", c.users, 1);
    } else {
      ::unsetenv("GLIBC_TUNABLES");
    }
    EXPECT_EQ(child_says(script), c.child);
  }
  ::unsetenv("GLIBC_TUNABLES");
  ::unsetenv("QUENVO_PASSED");
}

}  // namespace
}  // namespace quenvo::platform
