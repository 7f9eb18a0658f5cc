// The XMP sidecar that carries a filed photo's star rating, and writing it without replacing
// the photo's own sidecar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quenvo::filing {

// The seven-line XMP packet with `rating`: single line feeds, none after the last line.
std::string rating_sidecar_text(std::uint8_t rating);

// Writes the rating sidecar at `sidecar` unless the rating is 0 or anything has that name.
// A failure to write is ignored: the photo is filed either way.
void write_rating_sidecar(const std::filesystem::path& sidecar, std::uint8_t rating);

}  // namespace quenvo::filing
