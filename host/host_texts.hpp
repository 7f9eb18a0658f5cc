// The texts of the command table and of quenvo-cli's progress line, one table per language.
// "{}" stands for a path, a count, a speed, a time or an exception's own message. The Chinese
// errors are those the core has always answered.
//
// A call the table rejects (an unknown command, a missing or mistyped argument) is answered in
// English whatever the language: that is a mistake of the program that called, for its developer,
// never shown to a user as such.
#pragma once

#include "core/text.hpp"

namespace quenvo::host {

enum class HostText {
  scan_running,           // finalize while a scan of the folder runs
  not_a_photo,            // export_winners: {} a path that is no photo file
  internal_error,         // {} the message of an exception that escaped a command
  progress_photos,        // {} done, {} of all
  progress_rate,          // {} photos a second
  progress_took,          // {} the time the scan took
  progress_left,          // {} the time left
  progress_left_unknown,  //
  progress_rejected,      // {} photos set aside
  progress_unreadable,    // {} photos without a record
  progress_stopped,       //
  progress_separator,     // between the parts of the progress line
  count,
};

inline constexpr core::TextTables<HostText> HOST_TEXTS{
    core::text_table<HostText>({
        {HostText::scan_running, "这个文件夹正在扫描，扫描结束后才能归档"},
        {HostText::not_a_photo, "只能导出照片文件：{}"},
        {HostText::internal_error, "内部错误：{}"},
        {HostText::progress_photos, "{}/{} 张照片"},
        {HostText::progress_rate, "{} 张/秒"},
        {HostText::progress_took, "用时 {}"},
        {HostText::progress_left, "还剩 {}"},
        {HostText::progress_left_unknown, "还剩 --:--"},
        {HostText::progress_rejected, "已剔除 {} 张"},
        {HostText::progress_unreadable, "{} 张读不出来"},
        {HostText::progress_stopped, "已停止"},
        {HostText::progress_separator, "，"},
    }),
    core::text_table<HostText>({
        {HostText::scan_running,
         "This folder is being scanned; filing is possible when the scan ends"},
        {HostText::not_a_photo, "Only photo files can be exported: {}"},
        {HostText::internal_error, "internal error: {}"},
        {HostText::progress_photos, "{}/{} photos"},
        {HostText::progress_rate, "{} photos/s"},
        {HostText::progress_took, "took {}"},
        {HostText::progress_left, "{} left"},
        {HostText::progress_left_unknown, "--:-- left"},
        {HostText::progress_rejected, "{} rejected"},
        {HostText::progress_unreadable, "{} unreadable"},
        {HostText::progress_stopped, "stopped"},
        {HostText::progress_separator, ", "},
    }),
};

// The text `id` in every language, "{}" filled with `values` (Texts or plain words).
template <class... Values>
core::Text host_text(HostText id, const Values&... values) {
  return core::text_of(HOST_TEXTS, id, values...);
}

}  // namespace quenvo::host
