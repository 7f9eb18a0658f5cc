// SHA-256 through libcrypto's one-shot EVP_Digest. The EVP interface picks the fastest
// implementation for the CPU (SHA extensions, AVX2) and needs no state of ours.
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include <array>

namespace quenvo::platform {

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // EVP_Digest only fails when the library cannot allocate a context; the key then stays empty
  // and no cache file can be named after it.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  static constexpr char HEX_DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(std::size_t(length) * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(HEX_DIGITS[digest[i] >> 4]);
    hex.push_back(HEX_DIGITS[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace quenvo::platform
