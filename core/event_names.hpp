// The events the core sends, in one list: each one's name on the wire, who sends it and when, and
// its payload. Code that sends or reads an event names it through this list, never by a literal.
//
// Payloads are finished JSON texts (core/records.hpp builds them); keys in alphabetical order.
#pragma once

#include <array>
#include <string_view>

namespace quenvo::core {

enum class Event {
  // {"total"}: the photos the scan will process. From the scan's task, once, before any photo.
  scan_start,
  // {"done","file","thumb","total","verdict"}: photos finished so far and the one just finished
  // (file, thumb and verdict null when it yielded no record). From a worker, once per photo.
  scan_progress,
  // [Group, ...]: the groups completed since the last such event. From the scan's task after
  // each chunk.
  scan_groups,
  // {"done","total"}: photos of an export_winners call handled so far, and all of them. From the
  // export's task, after each photo.
  export_progress,
};

// Every event: those of a scan in the order a scan first sends them, then the export's.
inline constexpr std::array<Event, 4> ALL_EVENTS{Event::scan_start, Event::scan_progress,
                                                 Event::scan_groups, Event::export_progress};

// The event's name as sinks, the command line and the page see it.
constexpr std::string_view event_name(Event event) {
  switch (event) {
    case Event::scan_start:
      return "scan-start";
    case Event::scan_progress:
      return "scan-progress";
    case Event::scan_groups:
      return "scan-groups";
    case Event::export_progress:
      return "export-progress";
  }
  return {};
}

}  // namespace quenvo::core
