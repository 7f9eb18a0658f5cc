// JSON forms of the records. Each record lists its fields once, in declaration order, as
// (key, how to write the value) pairs; the alphabetical form sorts that list by key. One list
// per record keeps the two forms from drifting apart.
#include "core/records.hpp"

#include <algorithm>
#include <array>
#include <functional>

namespace quenvo::core {
namespace {

// One member of a JSON object. The callbacks built below capture the record by reference, so a
// Field must be used up while that record is alive; write_object() does so before it returns.
struct Field {
  std::string_view key;
  std::function<void(JsonWriter&)> write;  // writes the member's value
};

// Takes the array by value, so sorting rearranges its own copy. Keys compare byte by byte: Quality
// comes out as brightness, clipped_high, score, sharpness, verdict. Each callback must write
// exactly one value, since the key before it is already in the text.
template <std::size_t N>
void write_object(JsonWriter& out, std::array<Field, N> fields, KeyOrder order) {
  if (order == KeyOrder::alphabetical) {
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.key < b.key; });
  }
  out.open_object();
  for (const Field& field : fields) {
    out.key(field.key);
    field.write(out);
  }
  out.close_object();
}

// Hands `order` on to every element, so nested records take the same form as the outer one. It
// fits only types whose write_json() needs no language; an empty span gives [].
template <class T>
void write_array(JsonWriter& out, std::span<const T> items, KeyOrder order) {
  out.open_array();
  for (const T& item : items) write_json(out, item, order);
  out.close_array();
}

template <class T>
std::string json_of(const T& value, KeyOrder order) {
  JsonWriter out;
  write_json(out, value, order);
  // Moving the writer picks the text() overload that gives up its string, which saves copying a
  // long result.
  return std::move(out).text();
}

}  // namespace

std::string_view verdict_name(Verdict verdict) {
  // The switch has no default, so a compiler that checks enum switches can point out a verdict
  // added without a name. The return after it covers values outside the enum.
  switch (verdict) {
    case Verdict::ok:
      return "ok";
    case Verdict::blurry:
      return "blurry";
    case Verdict::underexposed:
      return "underexposed";
    case Verdict::overexposed:
      return "overexposed";
  }
  return "ok";
}

std::string_view cull_state_name(CullState state) {
  return state == CullState::culled ? "culled" : "ok";
}

std::string_view group_kind_name(GroupKind kind) {
  return kind == GroupKind::bracket ? "bracket" : "burst";
}

void write_json(JsonWriter& out, const Quality& q, KeyOrder order) {
  write_object(out,
               std::array<Field, 5>{{
                   {"sharpness", [&](JsonWriter& w) { w.number(q.sharpness); }},
                   {"brightness", [&](JsonWriter& w) { w.number(q.brightness); }},
                   {"clipped_high", [&](JsonWriter& w) { w.number(q.clipped_high); }},
                   {"score", [&](JsonWriter& w) { w.number(q.score); }},
                   {"verdict", [&](JsonWriter& w) { w.string(verdict_name(q.verdict)); }},
               }},
               order);
}

// Every key is written for every photo; an absent optional becomes null instead of being left out.
// The tests ask whether the optional holds a value, not what the value is, so an exposure bias of
// 0 is written as 0 and only an unknown one as null. A field added to Photo reaches the JSON only
// when it is listed here, and the array size must grow with it.
void write_json(JsonWriter& out, const Photo& p, KeyOrder order) {
  write_object(
      out,
      std::array<Field, 14>{{
          {"id", [&](JsonWriter& w) { w.uint(p.id); }},
          {"path", [&](JsonWriter& w) { w.string(p.path); }},
          {"raw_path", [&](JsonWriter& w) { p.raw_path ? w.string(*p.raw_path) : w.null(); }},
          {"filename", [&](JsonWriter& w) { w.string(p.filename); }},
          {"is_raw", [&](JsonWriter& w) { w.boolean(p.is_raw); }},
          {"taken_at", [&](JsonWriter& w) { w.int64(p.taken_at); }},
          {"thumb_path", [&](JsonWriter& w) { w.string(p.thumb_path); }},
          {"preview_path", [&](JsonWriter& w) { w.string(p.preview_path); }},
          {"quality", [&](JsonWriter& w) { write_json(w, p.quality, order); }},
          {"cullState", [&](JsonWriter& w) { w.string(cull_state_name(p.cull_state)); }},
          {"rating", [&](JsonWriter& w) { w.uint(p.rating); }},
          {"orientation", [&](JsonWriter& w) { w.uint(p.orientation); }},
          {"exposure_bias",
           [&](JsonWriter& w) { p.exposure_bias ? w.number(*p.exposure_bias) : w.null(); }},
          {"rating_source", [&](JsonWriter& w) { w.string(p.rating_source); }},
      }},
      order);
}

// Both lists are written in the order they are stored, and both keys appear even when a list is
// empty. KeyOrder sorts only the keys: alphabetical gives culled, id, kind, photos.
void write_json(JsonWriter& out, const Group& g, KeyOrder order) {
  write_object(
      out,
      std::array<Field, 4>{{
          {"id", [&](JsonWriter& w) { w.uint(g.id); }},
          {"photos",
           [&](JsonWriter& w) { write_array(w, std::span<const Photo>(g.photos), order); }},
          {"culled",
           [&](JsonWriter& w) { write_array(w, std::span<const Photo>(g.culled), order); }},
          {"kind", [&](JsonWriter& w) { w.string(group_kind_name(g.kind)); }},
      }},
      order);
}

// This is where the reason, held in several languages, is narrowed to the one the reader gets.
void write_json(JsonWriter& out, const Unreadable& u, Language language, KeyOrder order) {
  write_object(out,
               std::array<Field, 2>{{
                   {"path", [&](JsonWriter& w) { w.string(u.path); }},
                   {"reason", [&](JsonWriter& w) { w.string(u.reason.in(language)); }},
               }},
               order);
}

void write_json(JsonWriter& out, const ScanResult& r, Language language, KeyOrder order) {
  write_object(
      out,
      std::array<Field, 5>{{
          {"groups",
           [&](JsonWriter& w) { write_array(w, std::span<const Group>(r.groups), order); }},
          {"rejected",
           [&](JsonWriter& w) { write_array(w, std::span<const Photo>(r.rejected), order); }},
          {"total", [&](JsonWriter& w) { w.uint(r.total); }},
          {"kept", [&](JsonWriter& w) { w.uint(r.kept); }},
          {"unreadable",
           [&](JsonWriter& w) {
             // Written out by hand because write_array() has no language to pass on, and the
             // write_json() of Unreadable needs one.
             w.open_array();
             for (const Unreadable& u : r.unreadable) write_json(w, u, language, order);
             w.close_array();
           }},
      }},
      order);
}

std::string to_json(const Photo& photo, KeyOrder order) {
  return json_of(photo, order);
}
std::string to_json(const Group& group, KeyOrder order) {
  return json_of(group, order);
}
std::string to_json(const ScanResult& result, Language language, KeyOrder order) {
  JsonWriter out;
  write_json(out, result, language, order);
  return std::move(out).text();
}

std::string scan_start_payload(std::uint64_t total) {
  // The chained calls return a reference to the temporary writer, so text() copies the string out
  // before the writer is destroyed at the end of the statement.
  return JsonWriter().open_object().key("total").uint(total).close_object().text();
}

// Keys are written directly, already in alphabetical order; a member added here must keep to it by
// hand. For 3 of 10 the text is {"done":3,"total":10}.
std::string export_progress_payload(std::uint64_t done, std::uint64_t total) {
  return JsonWriter()
      .open_object()
      .key("done")
      .uint(done)
      .key("total")
      .uint(total)
      .close_object()
      .text();
}

// The same six keys appear with or without a photo, so a reader can count on them. With done 3,
// total 10 and no photo the text is
// {"done":3,"file":null,"orientation":null,"thumb":null,"total":10,"verdict":null}.
std::string scan_progress_payload(std::uint64_t done, std::uint64_t total, const Photo* photo) {
  JsonWriter out;
  write_object(
      out,
      std::array<Field, 6>{{
          {"done", [&](JsonWriter& w) { w.uint(done); }},
          {"file", [&](JsonWriter& w) { photo ? w.string(photo->filename) : w.null(); }},
          // The scanning screen shows the thumbnail upright before any group exists.
          {"orientation", [&](JsonWriter& w) { photo ? w.uint(photo->orientation) : w.null(); }},
          {"thumb", [&](JsonWriter& w) { photo ? w.string(photo->thumb_path) : w.null(); }},
          {"total", [&](JsonWriter& w) { w.uint(total); }},
          {"verdict",
           [&](JsonWriter& w) {
             photo ? w.string(verdict_name(photo->quality.verdict)) : w.null();
           }},
      }},
      KeyOrder::alphabetical);
  return std::move(out).text();
}

// The payload is a bare array, not an object with a key around it; no groups give [].
std::string scan_groups_payload(std::span<const Group> groups) {
  JsonWriter out;
  write_array(out, groups, KeyOrder::alphabetical);
  return std::move(out).text();
}

}  // namespace quenvo::core
