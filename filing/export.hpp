// export_winners: copies chosen photos, with their RAW companions and sidecars, to another folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filing/photo_files.hpp"
#include "host/result.hpp"

namespace quenvo {

// The number of photos copied.
Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>& photos, const std::string& dest);

}  // namespace quenvo
