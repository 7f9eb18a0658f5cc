// EventSink: the one way events leave the core.
//
// The core knows nothing of windows: it hands a name and a finished JSON payload to whatever the
// front end installed. The window's sink queues events onto the GTK main loop, the command-line
// sink writes JSON lines to standard error, tests record them. A sink may be called from any
// thread at once and must never block the caller on the receiver. The events themselves are
// listed in core/event_names.hpp.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quenvo::core {

using EventSink = std::function<void(std::string_view name, std::string payload_json)>;

}  // namespace quenvo::core
