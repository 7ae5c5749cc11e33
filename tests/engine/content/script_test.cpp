#include "engine/content/script.h"

#include <gmock/gmock.h>

#include "engine/core/detail/json_file.h"

using engine::content::parseScript;
using engine::content::Script;
using engine::content::ScriptError;
using testing::HasSubstr;

namespace {

// Script text goes through the quick reader of scene files, which hands anything unusual to
// the engine's reader: a bad file must be reported exactly as that reader reports it.
TEST(ScriptText, BadTextIsReportedAsTheEngineReaderReportsIt) {
  const std::string texts[] = {
      "",
      R"({"steps": [)",
      R"({"steps": [], "steps": []})",
      R"({"steps": [{"do": "back", "at": 1, "at": 2}]})",
      R"({"steps": [1, 2,]})",
      R"({"steps": [{"do": "back", "at": 1e999}]})",
      std::string(70, '[') + std::string(70, ']'),
  };
  for (const std::string& text : texts) {
    const engine::detail::JsonFile engineRead = engine::detail::parseJson("s.json", text);
    ASSERT_FALSE(engineRead.ok()) << text;
    try {
      parseScript("s.json", text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ScriptError& e) {
      for (const std::string& line : engineRead.errors) EXPECT_THAT(e.what(), HasSubstr(line)) << text;
    }
  }
}

// Numbers of every kind, escapes and comments come through as written.
TEST(ScriptText, ValuesAreReadAsWritten) {
  const Script script = parseScript("s.json", R"({
    // set-up first
    "setup": {"prefs": {"A": 3, "B": -2},
              "values": {"Big": 18446744073709551615, "Small": -9223372036854775808, "F": 0.25,
                         "T": "caf\u00e9 \"x\"", "On": true}},
    "steps": [{"do": "expectLog", "text": "tab\there", "at": 1e0},
              {"do": "expectAdsShown", "ads": ["banner a/b", "two"]}]})");
  EXPECT_EQ(script.prefs, (std::vector<std::pair<std::string, int>>{{"A", 3}, {"B", -2}}));
  ASSERT_EQ(script.values.size(), 5u);
  EXPECT_EQ(script.values[0].first, "Big");
  EXPECT_EQ(script.values[0].second.number, 18446744073709551615.0);
  EXPECT_EQ(script.values[1].second.number, -9223372036854775808.0);
  EXPECT_EQ(script.values[2].second.number, 0.25);
  EXPECT_EQ(script.values[3].second.text, "caf\xc3\xa9 \"x\"");
  EXPECT_TRUE(script.values[4].second.boolean);
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_EQ(script.steps[0].text, "tab\there");
  EXPECT_EQ(script.steps[0].at, 1.0);
  EXPECT_EQ(script.steps[1].events, (std::vector<std::string>{"banner a/b", "two"}));
}

// A step's summary writes its numbers with six significant digits, as the transcripts
// always have.
TEST(ScriptText, SummariesWriteNumbersToSixDigits) {
  const Script script = parseScript("s.json", R"({"steps": [
    {"do": "drive", "throttle": 1, "brake": 0.125, "steer": -0.33333333, "for": 123456.7},
    {"do": "drive", "throttle": 0, "brake": 0.0000001, "steer": 0.5, "for": 2}]})");
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_EQ(script.steps[0].summary, " throttle 1, brake 0.125, steer -0.333333 for 123457 s");
  EXPECT_EQ(script.steps[1].summary, " throttle 0, brake 1e-07, steer 0.5 for 2 s");
}

}  // namespace
