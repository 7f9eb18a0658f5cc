// The regular files under a folder as {relative path: content}, for comparing whole trees:
// a tree that equals the expected one has lost, replaced and duplicated nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_support.hpp"

namespace quenvo::testing {

using FileTree = std::map<std::string, std::string>;

inline FileTree file_tree(const std::filesystem::path& root) {
  FileTree tree;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
      tree[it->path().lexically_relative(root).string()] = read_file(it->path());
    }
  }
  return tree;
}

// The same tree with long contents shown as their size and a checksum, so a failed comparison of
// large files prints a readable difference.
inline FileTree summarized(const FileTree& tree) {
  FileTree out;
  for (const auto& [relative, content] : tree) {
    if (content.size() <= 64) {
      out[relative] = content;
      continue;
    }
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const unsigned char byte : content) hash = (hash ^ byte) * 1099511628211ull;
    out[relative] = std::to_string(content.size()) + " bytes, FNV " + std::to_string(hash);
  }
  return out;
}

// Writes every file of `tree` under `root`.
inline void make_tree(const std::filesystem::path& root, const FileTree& tree) {
  for (const auto& [relative, content] : tree) write_file(root / relative, content);
}

}  // namespace quenvo::testing
