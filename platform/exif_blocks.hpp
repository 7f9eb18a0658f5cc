// Finding the EXIF block of a photo without a general metadata parser: the TIFF structure
// (byte-order mark, IFD0, its sub-directories) that JPEG, PNG, WebP, HEIF, RAF and MRW files
// wrap in their own containers. Only the container's framing is read here, a few bytes at a time;
// the block found is handed to exiv2's EXIF parser alone, so exiv2 never parses the container.
//
// Each finder answers the block's bytes, or nothing when the file holds none, cannot be read, or
// the block is larger than MAX_EXIF_BLOCK_BYTES (real blocks hold at most 64 KiB plus a maker
// note).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/photo_file.hpp"

namespace quenvo::platform {

inline constexpr std::uint64_t MAX_EXIF_BLOCK_BYTES = 4 << 20;

using ExifBlock = std::vector<std::uint8_t>;

// The first APP1 segment holding "Exif\0\0" before the first scan.
std::optional<ExifBlock> jpeg_exif_block(const FileRange& range);
// An eXIf chunk, else a text chunk "Raw profile type exif" or "Raw profile type APP1" (hex text,
// zlib-compressed in zTXt and compressed iTXt) as ImageMagick and exiv2 write it.
std::optional<ExifBlock> png_exif_block(const FileRange& range);
// The "EXIF" chunk of a RIFF WebP (with or without an "Exif\0\0" prefix).
std::optional<ExifBlock> webp_exif_block(const FileRange& range);
// The EXIF item of the primary image, found by libheif.
std::optional<ExifBlock> heif_exif_block(const FileRange& range);
// The EXIF block of the JPEG preview that a Fujifilm RAF header points to.
std::optional<ExifBlock> raf_exif_block(const FileRange& range);
// The TIFF block ("TTW") of a Minolta MRW file.
std::optional<ExifBlock> mrw_exif_block(const FileRange& range);

// XMP packets embedded in a photo, found the same way: only the container's framing is read, and
// the packet (at most MAX_XMP_PACKET_BYTES) goes to exiv2's XMP parser alone.
inline constexpr std::uint64_t MAX_XMP_PACKET_BYTES = 4 << 20;

using XmpPacket = std::string;

// The first APP1 segment holding "http://ns.adobe.com/xap/1.0/\0" before the first scan.
std::optional<XmpPacket> jpeg_xmp_packet(const FileRange& range);
// The "XMP " chunk of a RIFF WebP.
std::optional<XmpPacket> webp_xmp_packet(const FileRange& range);
// An iTXt chunk "XML:com.adobe.xmp", uncompressed or zlib-compressed.
std::optional<XmpPacket> png_xmp_packet(const FileRange& range);
// The "application/rdf+xml" item of the primary image, found by libheif.
std::optional<XmpPacket> heif_xmp_packet(const FileRange& range);
// The packet of the JPEG preview that a Fujifilm RAF header points to.
std::optional<XmpPacket> raf_xmp_packet(const FileRange& range);

}  // namespace quenvo::platform
