/*
 * Takes the path's native bytes as they stand, without normalising or resolving them.
 */
#include "scan/path_text.hpp"

#include "core/utf8_text.hpp"

namespace quenvo::scan {

std::string path_text(const std::filesystem::path& path) { return core::utf8_lossy(path.native()); }

}  // namespace quenvo::scan
