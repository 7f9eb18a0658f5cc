// The script the window runs at the start of every document of the page, before the page's own
// scripts: it installs `window.__quenvo`, the page's only way to the core. Its source is
// ui/src/bridgeScript.js, type-checked with the page against the page's `Bridge` interface and
// embedded into the program as it is by the build (tools/embed_script.cmake); what it does is
// described there.
#pragma once

#include <string_view>

namespace quenvo::shell {

// The name under which the page posts its calls (window.webkit.messageHandlers.<name>).
inline constexpr const char* MESSAGE_HANDLER = "quenvo";

// The script's text, as ui/src/bridgeScript.js holds it.
std::string_view page_bridge_script();

}  // namespace quenvo::shell
