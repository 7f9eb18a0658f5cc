/*
 * Asks the user for a folder or a confirmation, and shows a folder in the desktop's file manager.
 * Both dialogs work without blocking: the caller's callback is put in a heap request, passed
 * through the signal's data pointer, and run by the response handler, which frees it. In an
 * automated run an environment variable can answer instead, and the callback then runs before the
 * function returns.
 */
#include "shell/gtk/dialogs.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quenvo::shell {
namespace {

// The value of a test seam, only when the window runs for automation.
const char* seam(const char* name, bool automation) {
  // Unset and empty variables both give null, which leads to the real dialog.
  if (!automation) return nullptr;
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

struct FolderRequest {
  std::function<void(std::optional<std::string>)> done;
};

void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The name is read while the dialog still exists. A null name leaves `folder` empty, the same
    // answer as cancelling.
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = name;
      g_free(name);
    }
  }
  g_object_unref(dialog);
  request->done(std::move(folder));
}

struct ConfirmRequest {
  std::function<void(bool)> done;
};

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  const std::unique_ptr<ConfirmRequest> request(static_cast<ConfirmRequest*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Closing the dialog by other means, such as Escape, brings another response code and so counts
  // as a refusal.
  request->done(response == GTK_RESPONSE_OK);
}

}  // namespace

void pick_folder(GtkWindow* parent, const std::string& title, const ShellTexts& texts,
                 bool automation, std::function<void(std::optional<std::string>)> done) {
  if (const char* answer = seam(TEST_PICK_FOLDER_ENV, automation)) {
    // Only the exact word CANCEL cancels; other text is passed on as the folder, without a check
    // that it exists.
    if (std::strcmp(answer, "CANCEL") == 0) {
      done(std::nullopt);
    } else {
      done(std::string(answer));
    }
    return;
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                  texts.choose_folder, texts.cancel);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response),
                   new FolderRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void confirm(GtkWindow* parent, const std::string& message, const std::string& title,
             const ShellTexts& texts, bool automation, std::function<void(bool)> done) {
  if (const char* answer = seam(TEST_CONFIRM_ENV, automation)) {
    // A value other than these two falls through to the real dialog.
    if (std::strcmp(answer, "ok") == 0 || std::strcmp(answer, "cancel") == 0) {
      done(std::strcmp(answer, "ok") == 0);
      return;
    }
  }
  // The message is an argument of "%s", not the format itself, so a percent sign in a file name
  // stays plain text.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), texts.cancel, GTK_RESPONSE_CANCEL, texts.ok,
                         GTK_RESPONSE_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // A confirmation guards a step that moves the user's files: Enter must not confirm it.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_confirm_response),
                   new ConfirmRequest{std::move(done)});
  gtk_widget_show(dialog);
  // After showing: mapping a dialog moves the focus to its first button otherwise.
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  if (cancel) gtk_widget_grab_focus(cancel);
}

core::Status open_folder(GtkWindow* parent, const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return core::Failure{"not a folder: " + path};
  GError* error = nullptr;
  // Needs an absolute path: an existing relative folder passes the test above but fails here, with
  // the reason in `error`. The launch runs only when this succeeded, so `error` is still null when
  // it is passed on, and one check below serves both calls.
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri) {
    gtk_show_uri_on_window(parent, uri, GDK_CURRENT_TIME, &error);
    g_free(uri);
  }
  if (error) {
    core::Failure failure{error->message};
    g_error_free(error);
    return failure;
  }
  return core::Done{};
}

}  // namespace quenvo::shell
