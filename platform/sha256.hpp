// SHA-256 (FIPS 180-4) of a byte string, through OpenSSL's libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace quenvo::platform {

// The digest as 64 lowercase hexadecimal digits, two per digest byte in digest order.
std::string sha256_hex(std::string_view bytes);

}  // namespace quenvo::platform
