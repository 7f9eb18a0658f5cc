// The native facilities the page uses directly: the folder chooser, the warning confirmation
// and showing a folder in the file manager.
//
// Dialogs are modal to the window and answer through a callback on the main thread, so the
// event loop (and a running scan's events) keeps turning while one is open.
//
// For automated runs only (the window started with --automation), two environment variables
// stand in for the user: QUENVO_TEST_PICK_FOLDER=/path (or CANCEL) answers the folder chooser,
// QUENVO_TEST_CONFIRM=ok|cancel answers the confirmation. Without --automation they are ignored.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "shell/gtk/shell_texts.hpp"

namespace quenvo::shell {

inline constexpr const char* TEST_PICK_FOLDER_ENV = "QUENVO_TEST_PICK_FOLDER";
inline constexpr const char* TEST_CONFIRM_ENV = "QUENVO_TEST_CONFIRM";

// Directories only; the chosen folder's absolute path, or nothing when cancelled. The buttons
// are labelled from `texts`.
void pick_folder(GtkWindow* parent, const std::string& title, const ShellTexts& texts,
                 bool automation, std::function<void(std::optional<std::string>)> done);

// A warning with OK and Cancel (labelled from `texts`), focus on Cancel; true only for OK.
void confirm(GtkWindow* parent, const std::string& message, const std::string& title,
             const ShellTexts& texts, bool automation, std::function<void(bool)> done);

// Opens a folder in the user's file manager. Only folders: the page never opens anything else,
// and handing a file to its default application could run it.
core::Status open_folder(GtkWindow* parent, const std::string& path);

}  // namespace quenvo::shell
