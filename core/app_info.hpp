// The application's fixed description: names, version and identifier.
//
// This file is the one place that says them: the build reads the version, the name and the
// identifier from it (CMake's project version, the desktop entry, the metainfo, the manual pages),
// and the programs include it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenvo::core {

inline constexpr std::string_view PRODUCT_NAME = "昆沃 Quenvo";
inline constexpr std::string_view VERSION = "0.1.0";
// Reverse-domain identifier: the GTK application id and the name of the per-user cache folder.
inline constexpr std::string_view APP_ID = "com.quenvo.Quenvo";

// The three numbers of a version text "major.minor.micro", for interfaces that want them apart.
struct VersionNumbers {
  unsigned major = 0;  // the numbers in the order they are written
  unsigned minor = 0;
  unsigned micro = 0;
  bool operator==(const VersionNumbers&) const = default;
};

constexpr VersionNumbers version_numbers(std::string_view text = VERSION) {
  unsigned parts[3] = {0, 0, 0};
  std::size_t part = 0;
  for (const char c : text) {
    if (c == '.') {
      ++part;
    } else if (part < 3) {
      parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
    }
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace quenvo::core
