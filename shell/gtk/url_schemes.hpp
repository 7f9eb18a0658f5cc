// The two URL schemes of the web view.
//
// "app" serves the page's own files from memory: app://localhost/index.html and everything it
// refers to. Its origin is the only one allowed to call commands or to be navigated to. Its
// answers carry a content security policy that keeps the page off the network.
//
// "asset" serves image files of the disk to the page, after the access check of
// platform/asset_scope: asset://localhost/<the absolute path as one encoded URI component>.
// A refused, missing or non-image file fails the request, and the image stays empty.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/gtk/page_files.hpp"

namespace quenvo::shell {

inline constexpr const char* PAGE_SCHEME = "app";
// Every URL of the page starts with this.
inline constexpr std::string_view PAGE_ORIGIN_PREFIX = "app://localhost/";
inline constexpr const char* PAGE_ENTRY_URL = "app://localhost/index.html";

// True when `uri` belongs to the page's own origin.
bool is_page_url(const char* uri);

// `page` must outlive the context.
void register_page_scheme(WebKitWebContext* context, const PageFiles* page);
void register_asset_scheme(WebKitWebContext* context);

}  // namespace quenvo::shell
