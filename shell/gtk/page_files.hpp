// The page's files, kept in the program Brotli-compressed and decoded once at start-up.
//
// The build packs every file of the page (ui/dist, or the placeholder page until ui/ exists)
// with tools/embed_page; `decode_page` unpacks them into memory, where the "app" scheme serves
// them from. Nothing is read from disk at run time.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quenvo::shell {

// One packed file as the build wrote it.
struct EmbeddedFile {
  const char* path;  // absolute inside the page: "/index.html", "/assets/..."
  const unsigned char* packed;
  std::size_t packed_size;
  std::size_t size;  // after decoding
};

// The table the build generated.
std::span<const EmbeddedFile> embedded_page();

struct PageFile {
  std::string content_type;
  std::string bytes;
};

// Decoded files by path.
using PageFiles = std::map<std::string, PageFile, std::less<>>;

// The page every window opens.
inline constexpr std::string_view PAGE_ENTRY = "/index.html";

// Decodes every file. Fails when a file does not decode to its recorded size or when the entry
// document is missing: the build output is then broken and no window can be opened.
core::Result<PageFiles> decode_page(std::span<const EmbeddedFile> files);

// The content type a page file is served with, by its extension.
std::string_view page_content_type(std::string_view path);

}  // namespace quenvo::shell
