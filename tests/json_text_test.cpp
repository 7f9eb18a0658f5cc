// JsonWriter: commas and nesting placed by the writer, finished JSON dropped in unchanged, and the
// escapes and number forms every answer and event relies on.
#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quenvo::core {
namespace {

TEST(JsonWriter, PlacesCommasAtEveryDepth) {
  JsonWriter out;
  out.open_object();
  out.key("a")
      .open_array()
      .uint(1)
      .open_object()
      .key("b")
      .null()
      .close_object()
      .string("x")
      .close_array();
  out.key("c").boolean(true);
  out.key("d").open_object().close_object();
  out.key("e").open_array().close_array();
  out.key("payload").json(R"({"total":3})");
  out.close_object();
  EXPECT_EQ(out.text(), R"({"a":[1,{"b":null},"x"],"c":true,"d":{},"e":[],"payload":{"total":3}})");
  EXPECT_EQ(JsonWriter().open_array().json("[1]").json("null").int64(-2).close_array().text(),
            "[[1],null,-2]");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  const std::string raw =
      std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f", 14) + std::string(1, '\0') + "é中";
  EXPECT_EQ(json_string(raw), "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000é中\"");
  EXPECT_EQ(json_string(""), "\"\"");
}

TEST(JsonWriter, NumbersTakeTheirShortestExactForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1e300, "1e+300"},
      {2.5e-8, "2.5e-08"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonWriter().number(c.value).text(), c.text) << c.text;
  EXPECT_EQ(JsonWriter().uint(std::numeric_limits<std::uint64_t>::max()).text(),
            "18446744073709551615");
  EXPECT_EQ(JsonWriter().int64(std::numeric_limits<std::int64_t>::min()).text(),
            "-9223372036854775808");
}

}  // namespace
}  // namespace quenvo::core
