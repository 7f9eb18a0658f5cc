#include "shell/gtk/url_schemes.hpp"

#include <string>

#include "platform/asset_scope.hpp"

namespace quenvo::shell {
namespace {

constexpr int HTTP_OK = 200;
constexpr int HTTP_NOT_FOUND = 404;

// The page's content security policy. The page loads only its own files and cache images: no
// network of any kind (fetch, WebSocket, beacon, images, style sheets, fonts), no plugin, no form,
// and no inline script. The bridge is a user script, which the policy does not govern, and the
// window delivers events by evaluating script from outside the page, which it does not govern
// either.
constexpr const char* PAGE_CONTENT_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; "
    "img-src 'self' asset:; connect-src 'self'; base-uri 'none'; form-action 'none'";

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                        int status, const char* reason, const char* content_type,
                        const char* content_policy = nullptr) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // The type above drives loading; the header is what the page's fetch() sees.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  if (content_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", content_policy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto* page = static_cast<const PageFiles*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const PageFile* file = nullptr;
  if (is_page_url(uri)) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (char* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
      path = decoded;
      g_free(decoded);
    }
    if (path.empty() || path == "/") path = PAGE_ENTRY;
    if (const auto it = page->find(path); it != page->end()) file = &it->second;
  }
  if (!file) {
    GInputStream* empty = g_memory_input_stream_new();
    finish_with_stream(request, empty, 0, HTTP_NOT_FOUND, "Not Found", "text/plain");
    g_object_unref(empty);
    return;
  }
  // The bytes live as long as the page table, that is as long as the process.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
  finish_with_stream(request, stream, static_cast<gint64>(file->bytes.size()), HTTP_OK, "OK",
                     file->content_type.c_str(), PAGE_CONTENT_POLICY);
  g_object_unref(stream);
}

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& why) {
  GError* error = g_error_new(G_IO_ERROR, code, "%s", why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  // The roots are looked up for every request: the cache folder appears with the first scan.
  const auto roots = platform::asset_roots();
  const auto file = platform::resolve_asset(webkit_uri_scheme_request_get_uri(request), roots);
  if (!file) {
    refuse(request, G_IO_ERROR_PERMISSION_DENIED, file.error().in(core::Language::english));
    return;
  }
  GFile* handle = g_file_new_for_path(file.value().path.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(handle, nullptr, &error);
  GFileInfo* info = stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                            nullptr, &error)
                           : nullptr;
  g_object_unref(handle);
  if (!stream || !info) {
    refuse(request, G_IO_ERROR_NOT_FOUND, error ? error->message : "unreadable");
    if (error) g_error_free(error);
    if (stream) g_object_unref(stream);
    return;
  }
  const std::string type(file.value().content_type);
  finish_with_stream(request, G_INPUT_STREAM(stream), g_file_info_get_size(info), HTTP_OK, "OK",
                     type.c_str());
  g_object_unref(info);
  g_object_unref(stream);
}

}  // namespace

bool is_page_url(const char* uri) {
  return uri && std::string_view(uri).starts_with(PAGE_ORIGIN_PREFIX);
}

void register_page_scheme(WebKitWebContext* context, const PageFiles* page) {
  webkit_web_context_register_uri_scheme(context, PAGE_SCHEME, serve_page_file,
                                         const_cast<PageFiles*>(page), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);
}

void register_asset_scheme(WebKitWebContext* context) {
  const std::string scheme(platform::ASSET_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quenvo::shell
