// Placeholder bodies so the core links while the real primitives are written; replaced by
// luma.cpp, resample.cpp and metrics.cpp.
#include "scan/luma.hpp"
#include "scan/metrics.hpp"
#include "scan/resample.hpp"

namespace quenvo {

Picture to_luma(const Picture& picture) { return picture; }
Picture resample_to(const Picture& picture, std::uint32_t, std::uint32_t) { return picture; }
Picture resize_to_fit(const Picture& picture, std::uint32_t, std::uint32_t) { return picture; }
Quality measure_quality(const Picture&) { return {}; }
std::uint64_t difference_hash(const Picture&) { return 0; }

}  // namespace quenvo
