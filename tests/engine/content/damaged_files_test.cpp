// Truncated and mutated copies of a good scene file: the loader reports or loads, never crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "engine/content/check.h"
#include "engine/content/scene_files.h"
#include "tests/engine/content/test_types.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class DamagedFilesTest : public EngineTest {
 protected:
  DamagedFilesTest() { content_tests::registerTestTypes(); }

  // True when the text loaded; a load error is an expected outcome, anything else fails.
  bool load(const std::string& text) {
    auto plan = source.prepareText("damaged.json", text);
    bool loaded = content::tryBuild(engine, *plan, "damaged").empty();
    step();  // reclaims what the attempt made
    return loaded;
  }

  content::FileSceneSource source{content::ContentFolder(CONTENT_TEST_FILES)};
  std::string good = [] {
    std::ifstream in(std::string(CONTENT_TEST_FILES) + "/scenes/Yard.json");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }();
};

TEST_F(DamagedFilesTest, TruncatedCopiesFailCleanly) {
  ASSERT_TRUE(load(good));
  for (std::size_t n = 0; n < good.size(); n += 3)
    EXPECT_FALSE(load(good.substr(0, n))) << "first " << n << " bytes";
}

TEST_F(DamagedFilesTest, MutatedCopiesNeverCrash) {
  std::mt19937 random(20240611);
  const std::string alphabet = "{}[]\":,@/.#-+0123456789eE \n\\abcArmYard";
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string text = good;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, text.substr(random() % text.size(), 1 + random() % 16));
          break;
      }
    }
    loaded += load(text);
  }
  // Some edits land in comments or spaces; the file must still load then.
  EXPECT_GT(loaded, 0);
}

}  // namespace
