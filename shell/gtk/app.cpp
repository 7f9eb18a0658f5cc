#include "shell/gtk/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/app_info.hpp"
#include "shell/gtk/command_bridge.hpp"
#include "shell/gtk/event_pump.hpp"
#include "shell/gtk/page_bridge_script.hpp"
#include "shell/gtk/page_files.hpp"
#include "shell/gtk/page_language.hpp"
#include "shell/gtk/shell_texts.hpp"
#include "shell/gtk/url_schemes.hpp"

namespace quenvo::shell {
namespace {

// The one window.
constexpr const char* WINDOW_LABEL = "main";
constexpr int INITIAL_WIDTH = 1280;  // logical pixels, inner size
constexpr int INITIAL_HEIGHT = 800;
constexpr int MIN_WIDTH = 960;
constexpr int MIN_HEIGHT = 640;

// Version as WebDriver sees it.
constexpr core::VersionNumbers WEBDRIVER_VERSION = core::version_numbers();

// The program's name in its answers to --version and in its error lines.
constexpr const char* PROGRAM = "quenvo";

// Exit status of a command line that GApplication could not read (an unknown option).
constexpr int EXIT_USAGE = 2;

struct App {
  bool automation = false;
  // Set once the command line has been read: a failure after it is a failure to start.
  bool options_read = false;
  // The status of a start that ended after the options were read (a start-up failure, an
  // argument that is not an option), its message already written; else nothing.
  std::optional<int> start_failure;
  PageFiles page;
  Bridge bridge;
};

// Only the page's own files may be shown, in any frame; nothing opens a second window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // about:blank and about:srcdoc frames inherit the page's origin and load nothing.
  const bool allowed =
      is_page_url(uri) ||
      (uri && (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0));
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The page asked to close (WebDriver ends its session this way): close the window, which ends
// the application.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->bridge.window) gtk_widget_destroy(GTK_WIDGET(app->bridge.window));
}

// A crashed web process leaves an empty view; the page comes back from memory.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  webkit_web_view_load_uri(view, PAGE_ENTRY_URL);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->bridge.window = nullptr;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->bridge.view;  // the one view, also for later requests
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(core::PRODUCT_NAME).c_str());
  webkit_application_info_set_version(info, WEBDRIVER_VERSION.major, WEBDRIVER_VERSION.minor,
                                      WEBDRIVER_VERSION.micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

WebKitWebView* create_view(App& app) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_page_scheme(context, &app.page);
  register_asset_scheme(context);
  if (app.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The language first, then the bridge: both are in place before the page's own scripts run.
  for (const std::string& source :
       {language_script(app.bridge.language), std::string(page_bridge_script())}) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  install_command_bridge(content, &app.bridge);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Tests read the page's console in the window's output.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, app.automation);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", app.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &app);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  return view;
}

// GApplication activates again when the program is launched a second time: the window that
// exists is raised, never a second one opened.
void on_activate(GtkApplication* application, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->bridge.window) {
    gtk_window_present(app->bridge.window);
    return;
  }
  if (app->bridge.view) return;  // the window was closed; the application is ending

  GtkWidget* window = gtk_application_window_new(application);
  gtk_widget_set_name(window, WINDOW_LABEL);
  gtk_window_set_title(GTK_WINDOW(window), shell_texts(app->bridge.language).window_title);
  gtk_window_set_default_size(GTK_WINDOW(window), INITIAL_WIDTH, INITIAL_HEIGHT);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  GdkGeometry limits{};
  limits.min_width = MIN_WIDTH;
  limits.min_height = MIN_HEIGHT;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_icon_name(GTK_WINDOW(window), std::string(core::APP_ID).c_str());

  WebKitWebView* view = create_view(*app);
  // GTK keeps the window at least as large as its content asks for, also without a window
  // manager to honour the geometry hints.
  gtk_widget_set_size_request(GTK_WIDGET(view), MIN_WIDTH, MIN_HEIGHT);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  app->bridge.window = GTK_WINDOW(window);
  app->bridge.view = view;
  app->bridge.events = EventPump::create(view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), app);

  webkit_web_view_load_uri(view, PAGE_ENTRY_URL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

int fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, what, detail.c_str());
  return EXIT_START_FAILED;
}

// The options GApplication reads (--help it answers itself). Without a variable of their own,
// their values arrive in the dictionary of on_local_options.
const GOptionEntry OPTIONS[] = {
    {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, "Print the program's name and version and exit",
     nullptr},
    {"automation", 0, 0, G_OPTION_ARG_NONE, nullptr,
     "Let WebKitWebDriver drive the window (end-to-end tests)", nullptr},
    {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, nullptr, nullptr, nullptr},
    {},
};

// Runs once the command line is read, before anything needs a display. A status of 0 or more
// ends the program with it; -1 goes on to the window.
gint on_local_options(GApplication* application, GVariantDict* options, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->options_read = true;
  if (g_variant_dict_contains(options, "version")) {
    std::printf("%s %s\n", PROGRAM, std::string(core::VERSION).c_str());
    return 0;
  }
  if (g_variant_dict_contains(options, G_OPTION_REMAINING)) {
    std::fprintf(stderr, "%s: takes no arguments besides its options (see --help)\n", PROGRAM);
    app->start_failure = EXIT_USAGE;
    return *app->start_failure;
  }
  app->automation = g_variant_dict_contains(options, "automation");
  app->bridge.automation = app->automation;

  auto page = decode_page(embedded_page());
  if (!page) {
    app->start_failure = fail("building the generated application context failed",
                              page.error().in(core::Language::english));
    return *app->start_failure;
  }
  app->page = std::move(page).value();

  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    app->start_failure =
        fail("running the application failed",
             std::string("cannot open the display ") + (display ? display : "(DISPLAY unset)"));
    return *app->start_failure;
  }
  // An automated run never hands over to a window the user has open.
  if (app->automation) g_application_set_flags(application, G_APPLICATION_NON_UNIQUE);

  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    const std::string detail = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    app->start_failure = fail("running the application failed", detail);
    return *app->start_failure;
  }
  return -1;
}

}  // namespace

int run_app(int argc, char** argv) {
  auto app = std::make_unique<App>();
  // Decided once: the page, the window's own texts and the core's answers all follow it.
  app->bridge.language = core::language_of(core::locale_variables());
  app->bridge.commands->language = app->bridge.language;
  g_set_application_name(std::string(core::PRODUCT_NAME).c_str());
  GtkApplication* application =
      gtk_application_new(std::string(core::APP_ID).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_application_add_main_option_entries(G_APPLICATION(application), OPTIONS);
  g_application_set_option_context_summary(
      G_APPLICATION(application),
      "Opens the window of 昆沃 Quenvo: choose a folder of photos, settle its groups by duels,\n"
      "and file the photos into rejects, candidates and picks. Nothing leaves the machine.");
  g_application_set_option_context_description(
      G_APPLICATION(application),
      "quenvo-cli runs the same commands from a shell. See quenvo(1) and quenvo-cli(1).");
  g_signal_connect(application, "handle-local-options", G_CALLBACK(on_local_options), app.get());
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), app.get());

  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  if (app->start_failure) return *app->start_failure;
  // GApplication has already said what was wrong with the command line.
  if (!app->options_read) return status == 0 ? 0 : EXIT_USAGE;
  if (status != 0) {
    return fail("running the application failed",
                "the event loop ended with status " + std::to_string(status));
  }

  // A task still running (a scan) is abandoned with the process; ending here skips the static
  // destructors it might still be using.
  if (app->bridge.running_tasks->load() > 0) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace quenvo::shell
