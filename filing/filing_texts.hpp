// The texts of filing and undoing it, one table per language: the errors of a run that cannot
// start or go on, and why a file stays where it is. "{}" stands for a path, a subfolder's name or
// an entry of the filing record. The Chinese words are those the core has always answered.
#pragma once

#include "core/text.hpp"

namespace quenvo::filing {

enum class FilingText {
  outside_folder,        // {} the path of a file outside the folder
  folder_busy,           // another finalize or undo holds the folder
  subfolder_not_folder,  // {} the subfolder's name, taken by a link or a file
  no_journal,            // undo in a folder that was never filed
  unreadable_journal,    // a file of the journal's name that is no journal
  journal_too_large,     //
  journal_unsafe,        // {} the entry that broke a rule, as written
  name_taken,            // a file kept back: its old name is taken
  sidecar_changed,       // a rating sidecar kept back: changed since filing
  count,
};

inline constexpr core::TextTables<FilingText> FILING_TEXTS{
    core::text_table<FilingText>({
        {FilingText::outside_folder, "要归档的文件不在所选文件夹里：{}"},
        {FilingText::folder_busy, "这个文件夹正在归档或撤销中，请等它结束后再试"},
        {FilingText::subfolder_not_folder, "归档子文件夹不是这个文件夹里的真实文件夹：{}"},
        {FilingText::no_journal, "这个文件夹没有可以撤销的归档"},
        {FilingText::unreadable_journal, "归档记录无法读取，无法撤销"},
        {FilingText::journal_too_large, "归档记录太大，无法读取"},
        {FilingText::journal_unsafe, "归档记录里有不安全的路径，什么都没有改动：{}"},
        {FilingText::name_taken, "原来的位置已有另一个同名文件"},
        {FilingText::sidecar_changed, "评分文件在归档后被改动过"},
    }),
    core::text_table<FilingText>({
        {FilingText::outside_folder, "A file to be filed is not in the chosen folder: {}"},
        {FilingText::folder_busy,
         "This folder is being filed or restored; try again when that has finished"},
        {FilingText::subfolder_not_folder,
         "A filing subfolder is not a real folder inside this folder: {}"},
        {FilingText::no_journal, "This folder has no filing to undo"},
        {FilingText::unreadable_journal,
         "The filing record cannot be read, so the filing cannot be undone"},
        {FilingText::journal_too_large, "The filing record is too large to read"},
        {FilingText::journal_unsafe,
         "The filing record holds an unsafe path; nothing was changed: {}"},
        {FilingText::name_taken, "another file of that name is in its old place"},
        {FilingText::sidecar_changed, "the rating file was changed after filing"},
    }),
};

// The text `id` in every language, "{}" filled with `values` (Texts or plain words).
template <class... Values>
core::Text filing_text(FilingText id, const Values&... values) {
  return core::text_of(FILING_TEXTS, id, values...);
}

}  // namespace quenvo::filing
