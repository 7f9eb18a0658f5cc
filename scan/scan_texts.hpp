// The texts of the scan and of the loupe's work, one table per language: a scan's errors, why a
// photo has no record (beside the readers' own reasons, platform/reader_texts.hpp), and why a
// detail crop or sharpness map could not be made. "{}" stands for a path, the system's error text
// or an inner reason. The Chinese words are those the core and the page have always used.
#pragma once

#include "core/text.hpp"

namespace quenvo::scan {

enum class ScanText {
  no_photos,               // the scan's error for a folder without photos
  cache_folder_failed,     // the scan's error: {} the cache folder, {} why
  cache_folder_is_link,    // why, for a cache folder that is a symbolic link
  reader_start_failed,     // the scan's error: {} the system's error text
  reader_silent,           // the scan's error: the first worker did not answer its hello
  reader_garbled,          // the scan's error: it answered something else
  reader_quit,             // the scan's error: it ended at once
  name_not_utf8,           // a photo's reason
  raw_name_not_utf8,       // a photo's reason
  unsupported_type,        // a photo's reason: no reader takes its extension
  embedded_jpeg_failed,    // a RAW file's reason: {} what was wrong with its preview
  picture_unreadable,      // a picture's reason when its reader said nothing more
  unreadable,              // a photo's reason when nothing more precise is known
  preview_not_encoded,     // a photo's reason
  preview_not_cached,      // a photo's reason: {} the system's error text
  crop_not_encoded,        // a detail crop's error
  file_not_found,          // the faces' error for a photo that is gone
  reader_failed,           // a photo's reason: its worker crashed or answered nonsense
  read_timeout,            // a photo's reason: its worker overran its time
  reader_ended_outside,    // a photo's reason: another process ended its worker
  reader_not_started,      // a photo's reason: no worker could be started for it
  reader_not_started_why,  // a photo's reason: {} the system's error text
  count,
};

inline constexpr core::TextTables<ScanText> SCAN_TEXTS{
    core::text_table<ScanText>({
        {ScanText::no_photos, "文件夹里没有找到照片"},
        {ScanText::cache_folder_failed, "无法写入预览缓存文件夹 {}：{}"},
        {ScanText::cache_folder_is_link,
         "它是一个符号链接；删除这个链接后，Quenvo 会在那里建立自己的文件夹"},
        {ScanText::reader_start_failed, "照片读取程序无法启动：{}"},
        {ScanText::reader_silent, "照片读取程序无法启动：没有按时应答"},
        {ScanText::reader_garbled, "照片读取程序无法启动：应答无法识别"},
        {ScanText::reader_quit, "照片读取程序无法启动：程序启动后就退出了"},
        {ScanText::name_not_utf8, "文件名不是有效的 UTF-8 编码；重命名后再扫描"},
        {ScanText::raw_name_not_utf8, "它的 RAW 文件名不是有效的 UTF-8 编码；重命名该文件后再扫描"},
        {ScanText::unsupported_type, "不支持的文件类型"},
        {ScanText::embedded_jpeg_failed, "RAW 文件里的预览图：{}"},
        {ScanText::picture_unreadable, "图片读不出来"},
        {ScanText::unreadable, "读不出来"},
        {ScanText::preview_not_encoded, "无法生成预览图"},
        {ScanText::preview_not_cached, "预览图无法写入缓存：{}"},
        {ScanText::crop_not_encoded, "无法生成局部放大图"},
        {ScanText::file_not_found, "找不到文件"},
        {ScanText::reader_failed, "读取时出错（文件可能已损坏）"},
        {ScanText::read_timeout, "读取超时"},
        {ScanText::reader_ended_outside, "照片读取程序被外部结束"},
        {ScanText::reader_not_started, "照片读取程序无法启动"},
        {ScanText::reader_not_started_why, "照片读取程序无法启动：{}"},
    }),
    core::text_table<ScanText>({
        {ScanText::no_photos, "No photos found in the folder"},
        {ScanText::cache_folder_failed, "cannot write the preview cache folder {}: {}"},
        {ScanText::cache_folder_is_link,
         "it is a symbolic link; remove the link and Quenvo makes a folder of its own there"},
        {ScanText::reader_start_failed, "The photo reader could not be started: {}"},
        {ScanText::reader_silent,
         "The photo reader could not be started: it did not answer in time"},
        {ScanText::reader_garbled,
         "The photo reader could not be started: its answer was not understood"},
        {ScanText::reader_quit,
         "The photo reader could not be started: it ended right after starting"},
        {ScanText::name_not_utf8, "the file name is not valid UTF-8; rename the file to scan it"},
        {ScanText::raw_name_not_utf8,
         "the name of its RAW file is not valid UTF-8; rename that file to scan the photo"},
        {ScanText::unsupported_type, "unsupported file type"},
        {ScanText::embedded_jpeg_failed, "preview image inside the RAW file: {}"},
        {ScanText::picture_unreadable, "the picture could not be read"},
        {ScanText::unreadable, "could not be read"},
        {ScanText::preview_not_encoded, "cannot encode the preview"},
        {ScanText::preview_not_cached, "its preview could not be written to the cache: {}"},
        {ScanText::crop_not_encoded, "cannot encode the crop"},
        {ScanText::file_not_found, "file not found"},
        {ScanText::reader_failed, "the file made the reader fail"},
        {ScanText::read_timeout, "took too long to read"},
        {ScanText::reader_ended_outside, "the photo reader was ended from outside"},
        {ScanText::reader_not_started, "the photo reader could not be started"},
        {ScanText::reader_not_started_why, "the photo reader could not be started: {}"},
    }),
};

// The text `id` in every language, "{}" filled with `values` (Texts or plain words).
template <class... Values>
core::Text scan_text(ScanText id, const Values&... values) {
  return core::text_of(SCAN_TEXTS, id, values...);
}

}  // namespace quenvo::scan
