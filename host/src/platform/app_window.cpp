/*
 * Hosts the user interface as web pages in a GTK window with WebKit, serving the embedded files
 * over the kalamo scheme. Pages talk to the host through two script message channels: "kalamo"
 * carries commands to the Dispatcher, and "kalamoPlatform" carries dialogs, window control, zoom
 * and the queue of handed-over files. The host calls back into the page by evaluating small
 * scripts, for speech events, close requests and new files. All callbacks share the one App
 * instance, so start_app_window must run first to store the dispatcher and create the context
 * before any view exists. In automation mode the view is made only when a session asks for one.
 */
#include "platform/app_window.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "core/embedded_files.h"
#include "core/identity.h"
#include "core/opened_files.h"
#include "platform/dialogs.h"

namespace kalamo {
namespace {

constexpr const char* kScheme = "kalamo";
constexpr const char* kOrigin = "kalamo://app/";
constexpr const char* kEntry = "kalamo://app/index.html";

// Shared by every signal handler; dispatcher is not owned and is dereferenced on each command, so
// it has to stay alive as long as the window does.
struct App {
  const Dispatcher* dispatcher = nullptr;
  AppWindowOptions options;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  bool close_intercepted = false;  // the page asked to decide on close requests
  // Filled by hand_over_files and emptied only by the takeOpenedFiles operation, so files that
  // arrive before the page is ready are kept rather than lost.
  std::deque<OpenedFile> opened;   // handed over from outside, not yet taken by the page
};

// A function-local static, built on first use, so callbacks can reach the state without any
// parameter.
App& app() {
  static App instance;
  return instance;
}

bool from_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && std::strncmp(uri, kOrigin, std::strlen(kOrigin)) == 0;
}

// The bytes move into a heap string that the GBytes frees through its callback when its last
// reference goes, so the data stays alive while WebKit reads the stream; the three unrefs at the
// end release only this function's own references.
void finish_with(WebKitURISchemeRequest* request, std::string bytes, const std::string& type) {
  auto* owned = new std::string(std::move(bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Setting headers replaces the content type given above, so it goes in here too.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // no-store keeps responses out of the cache, so each load reads the embedded copy again.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  const char* host = webkit_uri_scheme_request_get_uri(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto file = std::strncmp(host, kOrigin, std::strlen(kOrigin)) == 0
                  ? load_embedded(embedded_table(), path)
                  : std::nullopt;
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Nie ma takiego pliku: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_with(request, std::move(file->bytes), file->content_type);
}

// Replies are made in the JavaScript context the message arrived in. A new
// context for every reply cost many milliseconds each, and now and then the
// page was lost after a few dozen replies in a row.
using ContextRef = std::shared_ptr<JSCContext>;

// Takes its own reference, released by the shared_ptr's last copy, which may come after the
// handler returns because the dialog callbacks capture it.
ContextRef context_of(JSCValue* message) {
  return ContextRef(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), g_object_unref);
}

void reply_text(const ContextRef& context, WebKitScriptMessageReply* reply, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context.get(), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// A message that is not a string gives empty text, which then goes on to call_text unchanged.
std::string message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return {};
  gchar* s = jsc_value_to_string(message);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Host commands: the page sends {"cmd", "args"} as JSON text and gets back
// {"ok": value} or {"err": text} as JSON text.
gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  // Commands are refused when there is no view or the shown page is not from kOrigin; either way
  // the answer is wrapped in braces so the page always gets a JSON object.
  const Result<std::string> answer = !app().view || !from_own_page(app().view)
                                         ? Result<std::string>(fail("Odmowa: polecenie spoza aplikacji"))
                                         : app().dispatcher->call_text(message_text(message));
  reply_text(context_of(message), reply, "{" + reply_members(answer) + "}");
  // TRUE tells WebKit this handler has taken the reply.
  return TRUE;
}

// Polish spelling, once: the page asks for it after its first screen is drawn.
void start_spelling() {
  // Only the first "painted" request has any effect; later ones still get a null answer.
  static bool started = false;
  if (started) return;
  started = true;
  webkit_web_context_set_spell_checking_enabled(app().context, TRUE);
  const char* languages[] = {"pl_PL", nullptr};
  webkit_web_context_set_spell_checking_languages(app().context, languages);
}

// Platform operations: dialogs and the window. Dialog replies arrive when the
// author closes the dialog.
gboolean on_platform(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  // Parsing without exceptions turns bad JSON into a discarded value, which is not an object and
  // so is refused below.
  const json request = json::parse(message_text(message), nullptr, false);
  const ContextRef context = context_of(message);
  if (!app().view || !from_own_page(app().view) || !request.is_object()) {
    reply_text(context, reply, R"({"err":"Odmowa: nieprawidłowe żądanie"})");
    return TRUE;
  }
  const std::string op = request.value("op", "");
  GtkWindow* parent = GTK_WINDOW(app().window);
  // The reply must outlive this handler because dialogs answer later; done releases this
  // reference, so each path has to end with exactly one done call or one unref, as the
  // unknown-operation branch does.
  webkit_script_message_reply_ref(reply);
  auto done = [reply, context](json result) {
    // The replace error handler stops ill-formed UTF-8, for example in a file name, from throwing
    // during dump.
    reply_text(context, reply, json{{"ok", result}}.dump(-1, ' ', false, json::error_handler_t::replace));
    webkit_script_message_reply_unref(reply);
  };
  const json options = request.value("options", json::object());
  if (op == "openDialog") {
    show_open_dialog(parent, options, done);
  } else if (op == "saveDialog") {
    show_save_dialog(parent, options, done);
  } else if (op == "messageBox") {
    show_message_box(parent, options, done);
  } else if (op == "interceptClose") {
    // A request without "on" turns interception on.
    app().close_intercepted = request.value("on", true);
    done(nullptr);
  } else if (op == "destroyWindow") {
    // The answer goes first: destroying the window clears app().view and quits the application.
    done(nullptr);
    if (app().window) gtk_widget_destroy(app().window);
  } else if (op == "takeOpenedFiles") {
    json files = json::array();
    for (const auto& file : app().opened) files.push_back(opened_file_json(file));
    // Cleared after copying, so each handed-over file is given to the page once.
    app().opened.clear();
    done(files);
  } else if (op == "painted") {
    start_spelling();
    done(nullptr);
  } else if (op == "setZoom") {
    const double zoom = request.value("zoom", 1.0);
    // A zoom outside 0.25 to 5.0, for example 6, is ignored but still answered with null.
    if (zoom >= 0.25 && zoom <= 5.0) webkit_web_view_set_zoom_level(app().view, zoom);
    done(nullptr);
  } else {
    reply_text(context, reply, json{{"err", "Nieznana operacja: " + op}}.dump());
    webkit_script_message_reply_unref(reply);
  }
  return TRUE;
}

// Only the embedded pages may be shown; everything else is refused, and no
// page may open a second window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Returning FALSE for every other decision type leaves it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || std::strncmp(uri, kOrigin, std::strlen(kOrigin)) != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Returning null means no new view is created for a page's window request.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// When the page intercepts closing, TRUE keeps the window open and the page is told through its
// hook; it then closes the window itself with destroyWindow.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  if (!app().close_intercepted || !app().view) return FALSE;
  webkit_web_view_evaluate_javascript(app().view, "window.__kalamoCloseRequested?.()", -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return TRUE;
}

// Empty titles are skipped, so the window keeps its last title instead of going blank.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (app().window && title && *title) gtk_window_set_title(GTK_WINDOW(app().window), title);
}

// With KALAMO_STARTUP_TRACE=1 the moments of start-up are written to the
// output as `kalamo-startup|name|wall-clock ms`: the host's own here, the
// page's through its console (see ui/host/startup_trace.ts).
bool tracing_startup() {
  // The variable is read once; later changes to the environment have no effect.
  static const bool on = [] {
    const char* v = std::getenv("KALAMO_STARTUP_TRACE");
    return v && std::strcmp(v, "1") == 0;
  }();
  return on;
}

void trace_startup(const char* moment) {
  if (!tracing_startup()) return;
  // g_get_real_time gives microseconds, so 2500 becomes "2.5" milliseconds.
  std::printf("kalamo-startup|%s|%.1f\n", moment, static_cast<double>(g_get_real_time()) / 1000.0);
  std::fflush(stdout);
}

WebKitWebView* create_view() {
  // The signal detail must match the handler name registered just above; the view keeps its own
  // reference to the manager, so this one is dropped after construction.
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "kalamo", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "kalamoPlatform", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::kalamo", G_CALLBACK(on_command), nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::kalamoPlatform", G_CALLBACK(on_platform), nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app().context,
                                            "user-content-manager", ucm, "is-controlled-by-automation",
                                            app().options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Developer tools, script-opened windows and back-forward gestures are all turned off for the
  // application's own page.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), nullptr);
  if (tracing_startup()) {
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_STARTED) trace_startup("load-started");
                     }),
                     nullptr);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  // Opens at 1400 by 900 and cannot be shrunk below 900 by 600.
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GdkGeometry min{};
  min.min_width = 900;
  min.min_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &min, GDK_HINT_MIN_SIZE);
  gtk_window_set_icon_name(GTK_WINDOW(window), kAppId);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
  // Clearing both pointers makes later speech events, file nudges and commands find no view, and
  // quitting the default application ends the event loop.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     app().window = nullptr;
                     app().view = nullptr;
                     if (GApplication* application = g_application_get_default()) g_application_quit(application);
                   }),
                   nullptr);
  // WebDriver ends a session by closing the view.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);

  // Set before showing and loading so that handlers fired by the first load already find the view
  // and window.
  app().view = view;
  app().window = window;
  if (tracing_startup())
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       trace_startup("window-shown");
                       return FALSE;
                     }),
                     nullptr);
  gtk_widget_show_all(window);
  // The temporary string lives until the end of the full expression, so its c_str stays valid for
  // the call.
  webkit_web_view_load_uri(view, tracing_startup() ? (std::string(kEntry) + "?trace=startup").c_str() : kEntry);
  return view;
}

// An automation session reuses the existing view and creates one only when there is none.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer) {
  return app().view ? app().view : create_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  // The session reports version 1.4.0 under the product name.
  webkit_application_info_set_version(info, 1, 4, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), nullptr);
}

// For example a base of "/home/u/.local/share" gives "/home/u/.local/share/" followed by kAppId
// and "/webview".
std::string user_dir(const char* base) { return std::string(base) + "/" + kAppId + "/webview"; }

const char* kind_name(SpeechEventKind kind) {
  switch (kind) {
    case SpeechEventKind::End:
      return "end";
    case SpeechEventKind::Cancel:
      return "cancel";
    case SpeechEventKind::Error:
      return "error";
    case SpeechEventKind::Voices:
      return "voices";
  }
  // Reached only by a value outside the listed kinds, which is reported as an error.
  return "error";
}

}  // namespace

// The detail is written into the script as a JSON literal; optional chaining makes the call do
// nothing when the page has no handler yet, and message is added only for errors.
void send_speech_event(const SpeechEvent& event) {
  if (!app().view) return;
  ordered_json detail{{"utterance", event.utterance}, {"kind", kind_name(event.kind)}};
  if (event.kind == SpeechEventKind::Error) detail["message"] = event.message;
  const std::string script = "window.__kalamoSpeechEvent?.(" + encode_json(detail) + ")";
  webkit_web_view_evaluate_javascript(app().view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void present_app_window() {
  if (app().window) gtk_window_present(GTK_WINDOW(app().window));
}

// Without a view the files are only queued; the page picks them up with takeOpenedFiles once it
// loads.
void hand_over_files(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  for (const auto& path : paths) app().opened.push_back(describe_opened_file(path));
  // Only a nudge: the page takes the files itself once it is ready, so one
  // that arrives while the page is still loading waits here.
  if (app().view)
    webkit_web_view_evaluate_javascript(app().view, "window.__kalamoFilesOpened?.()", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

// The dispatcher and options are stored first because create_view and the message handlers read
// them; the scheme is registered before any view loads its entry page.
Status start_app_window(const Dispatcher& dispatcher, const AppWindowOptions& options) {
  app().dispatcher = &dispatcher;
  app().options = options;
  // The web view keeps its local storage per user, beside (not inside) the
  // data folder, so KALAMO_DATA_DIR does not move it.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", user_dir(g_get_user_data_dir()).c_str(), "base-cache-directory",
      user_dir(g_get_user_cache_dir()).c_str(), nullptr);
  app().context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!app().context) return fail("nie można utworzyć kontekstu widoku WWW");
  // The document-viewer model keeps WebKit's caching small, which suits a single local page.
  webkit_web_context_set_cache_model(app().context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(app().context, kScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app().context);
  // Marking the scheme secure and CORS-enabled lets the page treat kalamo URLs as a secure origin
  // for its own requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // Spelling is turned on once the page has drawn its first screen (see
  // start_spelling): loading the Polish dictionary takes long enough to hold
  // the window back.

  if (options.automation) {
    // Here no window is created yet; on_automation_view builds one when the session asks.
    webkit_web_context_set_automation_allowed(app().context, TRUE);
    g_signal_connect(app().context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  } else if (!create_view()) {
    return fail("nie można utworzyć okna");
  }
  return ok();
}

}  // namespace kalamo
