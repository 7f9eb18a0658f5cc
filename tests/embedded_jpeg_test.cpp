// find_embedded_jpeg: the longest start-to-first-end run of a RAW file's bytes, within bounds.
#include "scan/embedded_jpeg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvo::scan {
namespace {

std::vector<std::uint8_t> bytes_from(const std::vector<std::string>& parts) {
  std::vector<std::uint8_t> out;
  for (const std::string& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(FindEmbeddedJpeg, LongestRunFromStartToFirstEndMarker) {
  const std::string SOI = "\xFF\xD8\xFF";
  const std::string EOI = "\xFF\xD9";
  const auto run = [&](std::size_t length) {  // a start-to-end run of exactly `length` bytes
    return SOI + std::string(length - 5, 'j') + EOI;
  };
  struct Case {
    std::string name;
    std::vector<std::string> parts;
    std::optional<ByteRange> expected;
  };
  const Case cases[] = {
      {"too short to hold anything", {"\xFF\xD8\xFF"}, std::nullopt},
      {"nothing", {std::string(100000, 'x')}, std::nullopt},
      {"49,999 bytes", {"head", run(49'999), "tail"}, std::nullopt},
      {"50,000 bytes", {"head", run(50'000), "tail"}, ByteRange{4, 50'000}},
      {"longer second", {"h", run(80'000), "gap", run(1'200'000)}, ByteRange{80'004, 1'200'000}},
      {"longer first", {run(90'000), run(60'000)}, ByteRange{0, 90'000}},
      {"equal lengths keep the first", {"hh", run(70'000), "g", run(70'000)}, ByteRange{2, 70'000}},
      {"unterminated last run reaches the end",
       {run(60'000), "g", SOI + std::string(69'997, 'u')},
       ByteRange{60'001, 70'000}},
      {"unterminated last run shorter",
       {run(60'000), SOI + std::string(100, 'u')},
       ByteRange{0, 60'000}},
      // The first end marker ends the run, even that of an inner (EXIF thumbnail) JPEG.
      {"inner JPEG cuts the outer one",
       {SOI, std::string(10, 'a'), SOI, std::string(60'000, 'b'), EOI, std::string(100'000, 'c'),
        EOI},
       ByteRange{0, 60'018}},
      {"end marker right after the start", {SOI + "\xD9", std::string(10, 'x')}, std::nullopt},
      // FF D8 without a following FF is no start; FF D8 FF in the last three bytes is not looked
      // at.
      {"FF D8 not followed by FF", {"\xFF\xD8\x00", std::string(60'000, 'x'), EOI}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = bytes_from(c.parts);
    EXPECT_EQ(find_embedded_jpeg(bytes), c.expected) << c.name;
  }
  // A start at the third-last byte is not a candidate; one byte earlier it is (run to the end).
  std::vector<std::uint8_t> tail(60'000, 'x');
  tail.insert(tail.end(), {0xFF, 0xD8, 0xFF});
  EXPECT_FALSE(find_embedded_jpeg(tail));
  std::vector<std::uint8_t> earlier = {0xFF, 0xD8, 0xFF};
  earlier.insert(earlier.end(), 49'997, 'x');
  EXPECT_EQ(find_embedded_jpeg(earlier), (ByteRange{0, 50'000}));
}

}  // namespace
}  // namespace quenvo::scan
