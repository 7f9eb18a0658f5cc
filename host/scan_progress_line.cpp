/*
 * Folds the scan's events into a ScanTally and turns that tally into one line of localized text.
 * add_scan_event updates the counts from each payload; scan_progress_line later reads them
 * together with the elapsed seconds its caller measured. Neither keeps state or takes a lock, so
 * the caller owns the tally and must serialize access to it, as ProgressLine does with its mutex.
 */
#include "host/scan_progress_line.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/event_names.hpp"
#include "host/host_texts.hpp"

namespace quenvo::host {
namespace {

using Json = nlohmann::json;

std::uint64_t uint_member(const Json& object, const char* key) {
  // A missing, negative or non-integer member reads as 0, which the maximums in add_scan_event
  // then ignore.
  const auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// m:ss, or h:mm:ss from an hour on; whole seconds, rounded up so "0:00 left" means done.
std::string duration_text(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::ceil(std::max(seconds, 0.0)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60),
                  static_cast<unsigned long long>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  }
  return text;
}

// One decimal below ten photos a second, whole numbers above.
std::string rate_text(double per_second) {
  char text[32];
  std::snprintf(text, sizeof text, per_second < 10 ? "%.1f" : "%.0f", per_second);
  return text;
}

}  // namespace

bool add_scan_event(ScanTally& tally, std::string_view name, std::string_view payload) {
  const bool start = name == core::event_name(core::Event::scan_start);
  if (!start && name != core::event_name(core::Event::scan_progress)) return false;
  // With exceptions off, malformed text parses to a discarded value, which is no object, so the
  // tally stays untouched.
  const Json json = Json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return false;
  if (start) {
    tally = ScanTally{.stopping = tally.stopping};
    tally.total = uint_member(json, "total");
    return true;
  }
  tally.done = std::max(tally.done, uint_member(json, "done"));
  tally.total = std::max(tally.total, uint_member(json, "total"));
  const auto verdict = json.find("verdict");
  if (verdict == json.end() || !verdict->is_string()) {
    // A missing verdict and a null one count alike. These two counters rise once per event, so an
    // event folded in twice would count twice.
    if (!tally.stopping) ++tally.unreadable;
  } else if (verdict->get_ref<const std::string&>() != "ok") {
    ++tally.rejected;
  }
  return true;
}

std::string scan_progress_line(const ScanTally& tally, double seconds, core::Language language) {
  const auto part = [language](HostText id, const auto&... values) {
    return host_text(id, values...).in(language);
  };
  const double rate = seconds > 0 ? static_cast<double>(tally.done) / seconds : 0;
  std::vector<std::string> parts;
  parts.push_back(
      part(HostText::progress_photos, std::to_string(tally.done), std::to_string(tally.total)));
  parts.push_back(part(HostText::progress_rate, rate_text(rate)));
  // Tested before `stopping`, so a stop after the last photo still shows the time taken. A total
  // of 0 also lands here.
  if (tally.done >= tally.total) {
    parts.push_back(part(HostText::progress_took, duration_text(seconds)));
  } else if (tally.stopping) {
    // no time left to tell
  } else if (tally.done == 0 || rate <= 0) {
    parts.push_back(part(HostText::progress_left_unknown));
  } else {
    // Here total exceeds done, so the unsigned subtraction cannot wrap, and rate is above 0. With
    // 300 of 1200 done after 10 seconds, the rate is 30 and 900 / 30 gives "0:30".
    parts.push_back(part(HostText::progress_left,
                         duration_text(static_cast<double>(tally.total - tally.done) / rate)));
  }
  parts.push_back(part(HostText::progress_rejected, std::to_string(tally.rejected)));
  if (tally.unreadable > 0)
    parts.push_back(part(HostText::progress_unreadable, std::to_string(tally.unreadable)));
  if (tally.stopping) parts.push_back(part(HostText::progress_stopped));
  std::string line;
  for (const std::string& p : parts) {
    if (!line.empty()) line += part(HostText::progress_separator);
    line += p;
  }
  return line;
}

}  // namespace quenvo::host
