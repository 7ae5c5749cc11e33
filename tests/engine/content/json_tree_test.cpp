// The quick reader of scene files against the JSON library it stands in for: whatever the
// quick reader takes must read the same with the library, and whatever it leaves must end
// exactly as the library ends it, values and messages alike.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/content/detail/json_tree.h"

using engine::content::detail::JsonTree;
using engine::content::detail::JsonValue;
using engine::content::detail::parseTree;

namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct Reading {
  std::shared_ptr<const JsonTree> tree;
  std::vector<std::string> errors;
};

// Reads `text` with each reader and with both as the loader uses them; the quick one
// must agree with the library wherever it answers, and the pair must answer as the library.
void expectReadersAgree(const std::string& text, bool quickTakesIt) {
  Reading quick, slow, both;
  quick.tree = JsonTree::parseQuickly("f.json", text, quick.errors);
  slow.tree = JsonTree::parseSlowly("f.json", text, slow.errors);
  both.tree = JsonTree::parse("f.json", text, both.errors);
  const std::string shown = text.substr(0, 60);
  EXPECT_EQ(quick.tree != nullptr, quickTakesIt) << shown;
  if (quick.tree) {
    ASSERT_TRUE(slow.tree) << shown;
    EXPECT_TRUE(JsonTree::same(quick.tree->root(), slow.tree->root())) << shown;
    EXPECT_EQ(quick.errors, slow.errors) << shown;
  } else {
    EXPECT_TRUE(quick.errors.empty()) << shown;
  }
  EXPECT_EQ(both.errors, slow.errors) << shown;
  ASSERT_EQ(both.tree != nullptr, slow.tree != nullptr) << shown;
  if (both.tree) {
    EXPECT_TRUE(JsonTree::same(both.tree->root(), slow.tree->root())) << shown;
  }
}

TEST(JsonTreeTest, TheQuickReaderAgreesWithTheLibraryOnEveryFormItTakes) {
  const std::string taken[] = {
      R"({"name": "Crane", "position": [0, -1.5, 2e3], "active": true, "tag": null, "children": []})",
      "// a comment\n/* and a block\n over lines */ {\"a\": 1} // at the end",
      "{\"a\": 1 /**/, /* * / */ \"b\" // to the line's end\r: 2}",
      "\xEF\xBB\xBF[1, 2]",
      R"(["quote \" slash \\ \/ \b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "\u0000"])",
      "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"]",
      "[0, -0, 0.0, -0.0, 1E+2, 1e-2, 123456789.125, 4.9e-324, 1.7976931348623157e308]",
      "[18446744073709551615, -9223372036854775808, 18446744073709551616, -9223372036854775809]",
      R"({"a": 1, "b": {"a": 2}, "a": 3, "b": 4})",
      "{" + [] {
        std::string keys;
        for (int i = 0; i < 30; ++i) keys += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        return keys;
      }() + "\"k20\": 0}",
      nested(40),
      "  \t\r\n[]\n",
  };
  for (const std::string& text : taken) expectReadersAgree(text, true);

  // Left to the library: every error, and what only it can judge (its ends of input, its
  // depth limit, tiny numbers it rounds).
  const std::string left[] = {
      "",
      "   ",
      "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
      "[1,]",
      "[01]",
      "[-]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[+1]",
      "[1e999]",
      "[-1e999]",
      "[1e-400]",
      "[tru]",
      "[nul]",
      "[1] x",
      "{\"a\" 1}",
      "{\"a\": 1 \"b\": 2}",
      "{1: 2}",
      "[",
      "\"open",
      "[\"tab\tinside\"]",
      "[\"\\x\"]",
      "[\"\\u12\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"\xC0\xAF\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      "[\"\x80\"]",
      "/* never closed [1]",
      "/ [1]",
      "[1] /",
      "\xEF\xBB[1]",
      std::string("{}\0 whatever follows", 20),
      std::string("[1, /* a \0 in a comment */ 2]", 30),
      std::string("[1 // \0 2\n]", 11),
      nested(64),
      nested(70),
      "[" + nested(70) + ", {\"a\": 1, \"a\": 2}, ]",
  };
  for (const std::string& text : left) expectReadersAgree(text, false);
}

TEST(JsonTreeTest, ValuesReadAsWritten) {
  auto file = parseTree("f.json", R"({"name": "Arm", "speed": -2.5, "count": 3, "on": false,
    "path": "@Crane/Arm", "escaped": "a\"b\u00e9", "items": [1, [2], {}], "empty": {}})");
  ASSERT_TRUE(file.ok());
  const JsonValue& doc = file.doc();
  ASSERT_TRUE(doc.isObject());
  std::vector<std::string> keys;
  for (auto [key, value] : doc.members()) keys.emplace_back(key);
  EXPECT_THAT(keys, testing::ElementsAre("name", "speed", "count", "on", "path", "escaped", "items", "empty"));
  EXPECT_EQ(doc.find("name")->text(), "Arm");
  EXPECT_EQ(doc.find("speed")->number(), -2.5);
  EXPECT_EQ(doc.find("count")->number(), 3);
  EXPECT_FALSE(doc.find("on")->boolean());
  EXPECT_EQ(doc.find("escaped")->text(), "a\"b\xC3\xA9");
  const JsonValue& items = *doc.find("items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1][0].number(), 2);
  EXPECT_TRUE(items[2].isObject());
  EXPECT_EQ(items[2].size(), 0u);
  EXPECT_EQ(doc.find("missing"), nullptr);
  EXPECT_EQ(items.find("name"), nullptr) << "an array has no members";
  EXPECT_EQ(describe(*doc.find("speed")), "the number -2.5");
  EXPECT_EQ(describe(*doc.find("escaped")), "the text \"a\\\"b\xC3\xA9\"");
  EXPECT_EQ(describe(items), "an array of 3");
}

TEST(JsonTreeTest, EveryContentFileIsTakenByTheQuickReader) {
  int files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(GROUNDWORK_CONTENT_DIR)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SCOPED_TRACE(entry.path().string());
    expectReadersAgree(text.str(), true);
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(JsonTreeTest, ReadingTellsHowFarItHasCome) {
  std::string text = "{\"objects\": [";
  for (int i = 0; i < 8000; ++i) text += std::string(i ? "," : "") + "{\"name\": \"Stone " + std::to_string(i) + "\"}";
  text += "]}";
  std::vector<float> heard;
  parseTree("big.json", text, [&](float f) { heard.push_back(f); });
  ASSERT_GE(heard.size(), 3u);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_GT(heard.front(), 0.0f);
  EXPECT_LT(heard[heard.size() - 2], 1.0f);
  EXPECT_EQ(heard.back(), 1.0f);
  // Text left to the library is told again from its start (a load's progress never goes
  // back, so it holds), and still ends at 1.
  heard.clear();
  parseTree("big.json", text + " ,", [&](float f) { heard.push_back(f); });
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](float f) { return f >= 0 && f <= 1; }));
  EXPECT_EQ(heard.back(), 1.0f);
}

}  // namespace
