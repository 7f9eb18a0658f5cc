// SHA-256 through libcrypto's one-shot EVP_Digest. The EVP interface picks the fastest
// implementation for the CPU (SHA extensions, AVX2) and needs no state of ours.
//
// The library is started without reading the system's OpenSSL configuration file. The digest
// only names cache files, so no setting there concerns it (SHA-256 is in every provider and
// policy), and reading and applying that file was the larger part of starting the library: about
// 5 ms of processor time in every process that names a cache file, the scan's workers included.
#include "platform/sha256.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>

namespace quenvo::platform {

std::string sha256_hex(std::string_view bytes) {
  // Settles how libcrypto starts; it must come before the first call that starts it. Nothing else
  // in these programs uses libcrypto.
  static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  (void)started;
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
