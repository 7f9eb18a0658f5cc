// The limits on JSON texts from outside: nesting depth counted on the raw text (brackets inside
// strings do not count, escaped quotation marks do not end a string) and size, and the command
// table refusing an over-deep argument object before anything parses it.
#include "core/json_limits.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/commands.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::core {
namespace {

// An array nested `depth` levels deep around `inner`.
std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonLimits, CountsNestingOutsideStringsOnly) {
  struct Case {
    std::string json;
    bool accepted;
    const char* why;
  };
  const std::string at_limit = nested(core::MAX_MESSAGE_DEPTH);
  const Case cases[] = {
      {"{}", true, "a flat object"},
      {at_limit, true, "exactly at the limit"},
      {nested(core::MAX_MESSAGE_DEPTH + 1), false, "one level too deep"},
      {nested(200'000), false, "far too deep"},
      {"{\"a\":" + nested(core::MAX_MESSAGE_DEPTH - 1) + "}", true,
       "objects and arrays mixed, at the limit"},
      {"{\"a\":" + nested(core::MAX_MESSAGE_DEPTH) + "}", false,
       "objects and arrays mixed, past the limit"},
      {"[\"" + std::string(500, '[') + "\"]", true, "brackets inside a string"},
      {"[\"\\\"" + std::string(500, '{') + "\"]", true,
       "an escaped quotation mark keeps the string open"},
      {"[\"\\\\\"," + nested(core::MAX_MESSAGE_DEPTH) + "]", false,
       "an escaped backslash ends the escape"},
      {std::string("[") + nested(core::MAX_MESSAGE_DEPTH - 1) + "," +
           nested(core::MAX_MESSAGE_DEPTH - 1) + "]",
       true, "many siblings at the limit"},
      {std::string(100, ']') + nested(core::MAX_MESSAGE_DEPTH + 1), false,
       "stray closing brackets do not buy depth"},
  };
  for (const Case& c : cases) {
    const auto exceeded = core::json_limits_exceeded(c.json);
    EXPECT_EQ(!exceeded, c.accepted) << c.why;
    if (exceeded) {
      EXPECT_NE(exceeded->find("64 levels"), std::string::npos) << *exceeded;
    }
  }
}

TEST(JsonLimits, RefusesATextLargerThanTheLimit) {
  std::string text(core::MAX_MESSAGE_BYTES, 'x');  // a string literal exactly at the limit
  text.front() = text.back() = '"';
  EXPECT_FALSE(core::json_limits_exceeded(text)) << "exactly at the limit";
  text.insert(text.begin() + 1, 'y');
  const auto exceeded = core::json_limits_exceeded(text);
  ASSERT_TRUE(exceeded);
  EXPECT_NE(exceeded->find("too large"), std::string::npos) << *exceeded;
}

TEST(JsonLimits, TheCommandTableRejectsADeepArgumentObjectAndRunsNothing) {
  host::CommandContext context;
  const RunningScans::Entry scan = context.scans.enter("/shoot", std::nullopt, {});
  testing::RecordingSink events;
  const std::string deep = "{\"paused\": true, \"extra\": " + nested(200'000) + "}";
  const host::Answer answer = host::run_command("pause_scan", deep, events.sink(), context);
  EXPECT_EQ(answer.kind, host::AnswerKind::rejected);
  EXPECT_NE(answer.text.find("pause_scan"), std::string::npos) << answer.text;
  EXPECT_NE(answer.text.find("nested too deeply"), std::string::npos) << answer.text;
  EXPECT_FALSE(scan.control().paused) << "the body never ran";
}

}  // namespace
}  // namespace quenvo::core
