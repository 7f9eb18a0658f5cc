// resample_to and resize_to_fit: the one resampling filter shared by previews and measurements.
// resample_rows_to is the same filter for a picture whose rows arrive from a decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/picture.hpp"

namespace quenvo::scan {

// The builds of the resampler's hot loops, one per instruction set. All give the same bits; they
// differ only in speed.
enum class VectorBuild { baseline, avx2, avx512 };

// The environment variable that names the build to use instead of the fastest one ("baseline",
// "avx2" or "avx512"), so that benchmarks on a newer processor can measure the path an older one
// takes. A name that is unknown, or a build this processor cannot run, is ignored.
inline constexpr const char* RESAMPLE_ISA_VARIABLE = "QUENVO_RESAMPLE_ISA";

// The build of that name ("baseline", "avx2", "avx512"), if any.
std::optional<VectorBuild> vector_build_named(std::string_view name);

// Whether this processor has the instructions of `build` (avx512 stands for x86-64-v4). Every
// processor runs the baseline.
bool runs_here(VectorBuild build);

// The build used when a call names none: the one QUENVO_RESAMPLE_ISA names, else the fastest this
// processor runs. Chosen once per process.
VectorBuild default_vector_build();

// A picture of exactly width × height (each at least 1) with the same channels: a separable
// triangle filter whose support widens with the reduction factor, computed in single precision,
// rows first, then columns; the final values clamped to 0..255 and rounded halves away from zero.
// A picture without pixels gives zeros; a picture already of that size gives a copy.
platform::Picture resample_to(const platform::Picture& picture, std::uint32_t width,
                              std::uint32_t height, VectorBuild build = default_vector_build());

// Fills each given row (width × channels bytes) with the picture's next row, top to bottom;
// false when the rows cannot be had (damaged data).
using RowSource = std::function<bool(std::span<std::uint8_t* const> rows)>;

// resample_to of a w × h picture of `channels` whose rows come from `next_rows`, a batch at a
// time, top to bottom: the same pixels bit for bit, while holding only the few dozen input rows
// that the filter still needs. It asks for the rows up to the last one any output reads (for a
// reduction, every row) and no further. Nothing when the source fails.
std::optional<platform::Picture> resample_rows_to(std::uint32_t w, std::uint32_t h,
                                                  std::uint8_t channels, const RowSource& next_rows,
                                                  std::uint32_t width, std::uint32_t height,
                                                  VectorBuild build = default_vector_build());

struct FittedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FittedSize&) const = default;
};

// The size that resize_to_fit gives a width × height picture in box_width × box_height:
// max(1, round(side × ratio)) with ratio = min(box_width / width, box_height / height).
FittedSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                       std::uint32_t box_height);

// A picture that fits inside box_width × box_height with the aspect ratio kept: the picture
// itself when it is exactly the box, otherwise resample_to at fitted_size. Smaller pictures are
// enlarged.
platform::Picture resize_to_fit(const platform::Picture& picture, std::uint32_t box_width,
                                std::uint32_t box_height);

}  // namespace quenvo::scan
