// finalize: files every photo of a culling run into the rejects, candidates and picks subfolders.
#pragma once

#include <string>
#include <vector>

#include "filing/photo_files.hpp"
#include "host/result.hpp"

namespace quenvo {

Result<FinalizeCounts> finalize(const std::string& folder, const std::vector<PhotoFiles>& rejects,
                                const std::vector<PhotoFiles>& candidates,
                                const std::vector<PhotoFiles>& picks);

}  // namespace quenvo
