// libheif, loaded the first time a HEIF file is opened rather than when a program starts. With
// the codecs it brings along (x265, libde265, aom, dav1d) it would add some 7 ms to the start of
// every process of ours — the window, quenvo-cli and each photo worker — while most shoots hold no
// HEIF file at all. Private to the HEIF adapters (heif_file, heif_decoder, exif_blocks).
#pragma once

#include <libheif/heif.h>

#include "core/result.hpp"

namespace quenvo::platform::heif {

// Every libheif function the adapters call; each member bears the function's own name.
#define QUENVO_HEIF_FUNCTIONS(F)                      \
  F(heif_get_version_number_major)                    \
  F(heif_context_alloc)                               \
  F(heif_context_free)                                \
  F(heif_context_set_maximum_image_size_limit)        \
  F(heif_context_read_from_reader)                    \
  F(heif_context_get_primary_image_handle)            \
  F(heif_image_handle_release)                        \
  F(heif_image_handle_get_width)                      \
  F(heif_image_handle_get_height)                     \
  F(heif_image_handle_get_luma_bits_per_pixel)        \
  F(heif_image_handle_get_nclx_color_profile)         \
  F(heif_image_handle_get_number_of_metadata_blocks)  \
  F(heif_image_handle_get_list_of_metadata_block_IDs) \
  F(heif_image_handle_get_metadata_content_type)      \
  F(heif_image_handle_get_metadata_size)              \
  F(heif_image_handle_get_metadata)                   \
  F(heif_decoding_options_alloc)                      \
  F(heif_decoding_options_free)                       \
  F(heif_decode_image)                                \
  F(heif_image_release)                               \
  F(heif_image_get_colorspace)                        \
  F(heif_image_get_chroma_format)                     \
  F(heif_image_get_width)                             \
  F(heif_image_get_height)                            \
  F(heif_image_get_plane_readonly)                    \
  F(heif_image_get_bits_per_pixel_range)              \
  F(heif_nclx_color_profile_free)

struct Library {
#define QUENVO_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
  QUENVO_HEIF_FUNCTIONS(QUENVO_HEIF_MEMBER)
#undef QUENVO_HEIF_MEMBER
};

// The library, loaded on the first call in this process (the dynamic linker's state is the
// process's own, so this is too); or why it cannot be loaded.
core::Result<const Library*> load_library();

// The loaded library. Only for code holding something libheif made, which open_file gave after
// load_library() succeeded.
const Library& library();

}  // namespace quenvo::platform::heif
