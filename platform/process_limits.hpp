// Limits a process sets on itself: the address space it may map.
//
// A photo worker caps its own address space so that a hostile or huge file makes its
// allocations fail (the worker then reports the photo as too large) instead of exhausting the
// machine. Under AddressSanitizer the limit is not set: the sanitizer reserves terabytes of
// shadow address space up front and would fail to start.
#pragma once

#include <cstdint>

namespace quenvo::platform {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SPACE_LIMIT_APPLIES = false;
#else
inline constexpr bool ADDRESS_SPACE_LIMIT_APPLIES = true;
#endif

// Bytes of address space this process has mapped now (code, libraries, heap, stacks); 0 when
// unknown.
std::uint64_t address_space_in_use();

// Caps this process's address space at `bytes` (RLIMIT_AS); false when it cannot. Does nothing
// and answers true where ADDRESS_SPACE_LIMIT_APPLIES is false.
bool limit_address_space(std::uint64_t bytes);

}  // namespace quenvo::platform
