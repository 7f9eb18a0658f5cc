// Linux adapter for the address-space limit: the mapped size comes from /proc/self/statm (its
// first field, in pages), the limit is RLIMIT_AS.
#include "platform/process_limits.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace quenvo::platform {

std::uint64_t address_space_in_use() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  return read && page_size > 0 ? pages * std::uint64_t(page_size) : 0;
}

bool limit_address_space(std::uint64_t bytes) {
  if constexpr (!ADDRESS_SPACE_LIMIT_APPLIES) {
    return true;
  } else {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
    // Never raise a lower limit that someone set before us.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes) return true;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
}

}  // namespace quenvo::platform
