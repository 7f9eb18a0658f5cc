// The texts of the readers: why a photo file could not be opened or decoded, one table per
// language. "{}" stands for a format's name ("JPEG"), the system's error text, or an inner reason.
// The Chinese words are the ones the page has always shown for these reasons.
#pragma once

#include "core/text.hpp"

namespace quenvo::platform {

enum class ReaderText {
  too_large,         // the picture, or the memory its decoding needs, is beyond the limits
  file_too_large,    // the file itself is beyond MAX_PHOTO_FILE_BYTES
  empty_file,        //
  not_a_file,        // a folder, FIFO or device named like a photo
  cannot_open,       // {} the system's error text
  cannot_read,       // {} the system's error text
  damaged,           // {} the format's name
  truncated,         // {} the format's name
  not_format,        // {} the format's name: the data is of another kind
  variant,           // {} the format's name: a kind of it that no reader here takes
  cmyk,              //
  colour_space,      //
  animated_webp,     //
  raw_truncated,     //
  raw_unsupported,   // {} the camera LibRaw found, or unknown_camera
  unknown_camera,    //
  partly_read,       // a caller asked for a whole picture after reading rows: a mistake of ours
  rows_past_end,     // a caller asked for more rows than the picture has: a mistake of ours
  region_outside,    // a detail crop's rectangle outside the picture
  heif_from_memory,  // HEIF bytes handed over in memory: a mistake of ours
  heif_missing,      // {} why libheif could not be loaded
  unknown_format,    //
  face_needs_grey,   // the face finder got no grey picture: a mistake of ours
  face_failed,       // {} dlib's message
  count,
};

inline constexpr core::TextTables<ReaderText> READER_TEXTS{
    core::text_table<ReaderText>({
        {ReaderText::too_large, "文件太大，无法读取"},
        {ReaderText::file_too_large, "文件太大"},
        {ReaderText::empty_file, "空文件"},
        {ReaderText::not_a_file, "不是普通文件"},
        {ReaderText::cannot_open, "无法打开文件：{}"},
        {ReaderText::cannot_read, "无法读取文件：{}"},
        {ReaderText::damaged, "{} 数据已损坏"},
        {ReaderText::truncated, "{} 数据不完整（文件被截断）"},
        {ReaderText::not_format, "不是 {} 数据"},
        {ReaderText::variant, "不支持的 {} 格式变体"},
        {ReaderText::cmyk, "不支持的色彩空间（CMYK）"},
        {ReaderText::colour_space, "不支持的色彩空间"},
        {ReaderText::animated_webp, "动态 WebP"},
        {ReaderText::raw_truncated, "RAW 数据不完整（文件被截断）"},
        {ReaderText::raw_unsupported, "LibRaw 不支持这种 RAW 格式：{}"},
        {ReaderText::unknown_camera, "未知相机"},
        {ReaderText::partly_read, "图片已经读过一部分"},
        {ReaderText::rows_past_end, "要读的行超出了图片末尾"},
        {ReaderText::region_outside, "所选区域在图片之外"},
        {ReaderText::heif_from_memory, "HEIF 只能从文件读取"},
        {ReaderText::heif_missing, "无法加载 HEIF 解码库：{}"},
        {ReaderText::unknown_format, "未知的图片格式"},
        {ReaderText::face_needs_grey, "找人脸需要一张完整的灰度图"},
        {ReaderText::face_failed, "找人脸失败：{}"},
    }),
    core::text_table<ReaderText>({
        {ReaderText::too_large, "too large to read"},
        {ReaderText::file_too_large, "file too large"},
        {ReaderText::empty_file, "empty file"},
        {ReaderText::not_a_file, "not a regular file"},
        {ReaderText::cannot_open, "cannot open the file: {}"},
        {ReaderText::cannot_read, "cannot read the file: {}"},
        {ReaderText::damaged, "damaged {} data"},
        {ReaderText::truncated, "truncated {} data"},
        {ReaderText::not_format, "not {} data"},
        {ReaderText::variant, "unsupported {} variant"},
        {ReaderText::cmyk, "unsupported colour space (CMYK)"},
        {ReaderText::colour_space, "unsupported colour space"},
        {ReaderText::animated_webp, "animated WebP"},
        {ReaderText::raw_truncated, "RAW data truncated"},
        {ReaderText::raw_unsupported, "RAW format not supported by LibRaw: {}"},
        {ReaderText::unknown_camera, "unknown camera"},
        {ReaderText::partly_read, "picture already partly read"},
        {ReaderText::rows_past_end, "rows asked for past the end of the picture"},
        {ReaderText::region_outside, "the region lies outside the picture"},
        {ReaderText::heif_from_memory, "HEIF is read from files only"},
        {ReaderText::heif_missing, "the HEIF library cannot be loaded: {}"},
        {ReaderText::unknown_format, "unknown format"},
        {ReaderText::face_needs_grey, "face search needs a whole grey picture"},
        {ReaderText::face_failed, "face search failed: {}"},
    }),
};

// The text `id` in every language, "{}" filled with `values` (Texts or plain words).
template <class... Values>
core::Text reader_text(ReaderText id, const Values&... values) {
  return core::text_of(READER_TEXTS, id, values...);
}

}  // namespace quenvo::platform
