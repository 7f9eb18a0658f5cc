// The application's fixed description: names, version and identifier.
#pragma once

#include <string_view>

namespace quenvo::core {

inline constexpr std::string_view PRODUCT_NAME = "昆沃 Quenvo";
inline constexpr std::string_view VERSION = "0.1.0";
// Reverse-domain identifier: the GTK application id and the name of the per-user cache folder.
inline constexpr std::string_view APP_ID = "com.quenvo.Quenvo";

}  // namespace quenvo::core
