// JSON forms of the records. Each record lists its fields once, in declaration order, as
// (key, value text) pairs; the alphabetical form sorts that list by key. One list per record
// keeps the two forms from drifting apart.
#include "core/records.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/json_text.hpp"

namespace quenvo::core {
namespace {

using Field = std::pair<std::string_view, std::string>;

template <std::size_t N>
void append_object(std::string& out, std::array<Field, N> fields, KeyOrder order) {
  if (order == KeyOrder::alphabetical) {
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.first < b.first; });
  }
  out.push_back('{');
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out.push_back(',');
    json_text::append_key(out, fields[i].first);
    out += fields[i].second;
  }
  out.push_back('}');
}

std::string string_text(std::string_view s) {
  std::string out;
  json_text::append_string(out, s);
  return out;
}
std::string double_text(double v) {
  std::string out;
  json_text::append_double(out, v);
  return out;
}
std::string uint_text(std::uint64_t v) {
  std::string out;
  json_text::append_uint(out, v);
  return out;
}

template <class T>
std::string json_of(const T& value, KeyOrder order) {
  std::string out;
  append_json(out, value, order);
  return out;
}

template <class T>
void append_array(std::string& out, std::span<const T> items, KeyOrder order) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json(out, items[i], order);
  }
  out.push_back(']');
}

template <class T>
std::string array_text(std::span<const T> items, KeyOrder order) {
  std::string out;
  append_array(out, items, order);
  return out;
}

}  // namespace

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::ok: return "ok";
    case Verdict::blurry: return "blurry";
    case Verdict::underexposed: return "underexposed";
    case Verdict::overexposed: return "overexposed";
  }
  return "ok";
}

std::string_view cull_state_name(CullState state) {
  return state == CullState::culled ? "culled" : "ok";
}

void append_json(std::string& out, const Quality& q, KeyOrder order) {
  append_object(out,
                std::array<Field, 5>{{
                    {"sharpness", double_text(q.sharpness)},
                    {"brightness", double_text(q.brightness)},
                    {"clipped_high", double_text(q.clipped_high)},
                    {"score", double_text(q.score)},
                    {"verdict", string_text(verdict_name(q.verdict))},
                }},
                order);
}

void append_json(std::string& out, const Photo& p, KeyOrder order) {
  std::string taken_at;
  json_text::append_int(taken_at, p.taken_at);
  append_object(out,
                std::array<Field, 12>{{
                    {"id", uint_text(p.id)},
                    {"path", string_text(p.path)},
                    {"raw_path", p.raw_path ? string_text(*p.raw_path) : std::string("null")},
                    {"filename", string_text(p.filename)},
                    {"is_raw", p.is_raw ? "true" : "false"},
                    {"taken_at", std::move(taken_at)},
                    {"thumb_path", string_text(p.thumb_path)},
                    {"preview_path", string_text(p.preview_path)},
                    {"quality", json_of(p.quality, order)},
                    {"cullState", string_text(cull_state_name(p.cull_state))},
                    {"rating", uint_text(p.rating)},
                    {"orientation", uint_text(p.orientation)},
                }},
                order);
}

void append_json(std::string& out, const Group& g, KeyOrder order) {
  append_object(out,
                std::array<Field, 3>{{
                    {"id", uint_text(g.id)},
                    {"photos", array_text(std::span<const Photo>(g.photos), order)},
                    {"culled", array_text(std::span<const Photo>(g.culled), order)},
                }},
                order);
}

void append_json(std::string& out, const Unreadable& u, KeyOrder order) {
  append_object(out,
                std::array<Field, 2>{{
                    {"path", string_text(u.path)},
                    {"reason", string_text(u.reason)},
                }},
                order);
}

void append_json(std::string& out, const ScanResult& r, KeyOrder order) {
  append_object(out,
                std::array<Field, 5>{{
                    {"groups", array_text(std::span<const Group>(r.groups), order)},
                    {"rejected", array_text(std::span<const Photo>(r.rejected), order)},
                    {"total", uint_text(r.total)},
                    {"kept", uint_text(r.kept)},
                    {"unreadable", array_text(std::span<const Unreadable>(r.unreadable), order)},
                }},
                order);
}

std::string to_json(const ScanResult& result) { return json_of(result, KeyOrder::declaration); }

std::string scan_start_payload(std::uint64_t total) {
  std::string out = "{\"total\":";
  json_text::append_uint(out, total);
  out.push_back('}');
  return out;
}

std::string scan_progress_payload(std::uint64_t done, std::uint64_t total, const Photo* photo) {
  std::string out;
  append_object(out,
                  std::array<Field, 6>{{
                      {"done", uint_text(done)},
                      {"file", photo ? string_text(photo->filename) : std::string("null")},
                      // The scanning screen shows the thumbnail upright before any group exists.
                      {"orientation", photo ? uint_text(photo->orientation) : std::string("null")},
                      {"thumb", photo ? string_text(photo->thumb_path) : std::string("null")},
                      {"total", uint_text(total)},
                      {"verdict", photo ? string_text(verdict_name(photo->quality.verdict))
                                        : std::string("null")},
                  }},
                  KeyOrder::alphabetical);
  return out;
}

std::string scan_groups_payload(std::span<const Group> groups) {
  return array_text(groups, KeyOrder::alphabetical);
}

}  // namespace quenvo::core
