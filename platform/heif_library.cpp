#include "platform/heif_library.hpp"

#include <dlfcn.h>

#include <string>

#include "platform/reader_texts.hpp"

namespace quenvo::platform::heif {
namespace {

// The library's file name carries its major version, which must be the headers' own: the
// functions are called with the declarations of <libheif/heif.h>.
constexpr const char* LIBRARY_FILE = "libheif.so.1";
constexpr int HEADERS_MAJOR = LIBHEIF_NUMERIC_VERSION >> 24;
static_assert(HEADERS_MAJOR == 1, "LIBRARY_FILE names major version 1");

core::Failure not_loaded(const std::string& why) {
  return core::Failure{reader_text(ReaderText::heif_missing, why)};
}

core::Result<const Library*> load() {
  // Never unloaded: libheif's objects and its codecs' threads may outlive any caller.
  void* handle = ::dlopen(LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return not_loaded(::dlerror());
  static Library loaded;
#define QUENVO_HEIF_LOAD(name)                                               \
  loaded.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (loaded.name == nullptr) return not_loaded(std::string(#name) + " is missing");
  QUENVO_HEIF_FUNCTIONS(QUENVO_HEIF_LOAD)
#undef QUENVO_HEIF_LOAD
  if (loaded.heif_get_version_number_major() != HEADERS_MAJOR)
    return not_loaded(std::string(LIBRARY_FILE) + " is of another major version");
  return &loaded;
}

}  // namespace

core::Result<const Library*> load_library() {
  static const core::Result<const Library*> library = load();
  return library;
}

const Library& library() {
  return *load_library().value();
}

}  // namespace quenvo::platform::heif
