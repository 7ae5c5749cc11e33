// Scene and prefab files kept once read: shared while their text is unchanged, read again
// once it changes, and safe to use from the loading worker and the main thread at once.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "engine/content/detail/read_tree.h"
#include "engine/content/scene_files.h"
#include "tests/engine/content/test_types.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using engine::content::detail::readTree;
using engine::content::detail::TreeFile;
using testing_support::TempFolder;
using testing_support::writeWholeFile;

namespace {

double speedIn(const TreeFile& file) {
  const auto* speed = file.doc().find("speed");
  return speed ? speed->number() : -1;
}

TEST(ReadTreeTest, AFileIsKeptWhileItsTextIsTheSame) {
  TempFolder folder;
  const auto path = folder / "Arm.json";
  writeWholeFile(path, R"({"speed": 1})");
  TreeFile first = readTree("prefabs/Arm.json", path);
  TreeFile again = readTree("prefabs/Arm.json", path);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(again.tree, first.tree) << "an unchanged file is not read into a tree again";

  // Same size, written at once: too soon for a file's modification time to tell.
  writeWholeFile(path, R"({"speed": 2})");
  TreeFile edited = readTree("prefabs/Arm.json", path);
  EXPECT_NE(edited.tree, first.tree);
  EXPECT_EQ(speedIn(edited), 2);
  EXPECT_EQ(speedIn(first), 1) << "a load still holding the old tree keeps it whole";

  // Named otherwise, the same file reads with its own name in messages.
  writeWholeFile(path, R"({"speed": 3, "speed": 4})");
  EXPECT_THAT(readTree("prefabs/Arm.json", path).errors, testing::ElementsAre(testing::StartsWith("prefabs/Arm.json: ")));
  EXPECT_THAT(readTree("Arm.json", path).errors, testing::ElementsAre(testing::StartsWith("Arm.json: ")));

  writeWholeFile(path, R"({"speed": )");
  EXPECT_THAT(readTree("prefabs/Arm.json", path).errors,
              testing::ElementsAre(testing::StartsWith("prefabs/Arm.json: malformed JSON")));
  writeWholeFile(path, R"({"speed": 5})");
  EXPECT_EQ(speedIn(readTree("prefabs/Arm.json", path)), 5) << "a mended file reads at once";

  std::filesystem::remove(path);
  EXPECT_THAT(readTree("prefabs/Arm.json", path).errors,
              testing::ElementsAre("prefabs/Arm.json: no such file (" + path.string() + ")"));
}

// A file last changed long before it was read is taken on its stamp on disk; every way of
// changing it changes the stamp. (Settling time 0: a file just written counts as old.)
TEST(ReadTreeTest, AnOldFileIsTakenOnItsStampWhichEveryChangeMoves) {
  TempFolder folder;
  const auto path = folder / "Arm.json";
  auto read = [&] { return readTree("prefabs/Arm.json", path, {}, 0); };
  writeWholeFile(path, R"({"speed": 1})");
  TreeFile first = read();
  EXPECT_EQ(read().tree, first.tree);

  const auto spare = folder / "Arm.json.new";
  writeWholeFile(spare, R"({"speed": 2})");
  std::filesystem::rename(spare, path);
  EXPECT_EQ(speedIn(read()), 2) << "replaced by a rename, the same size";

  writeWholeFile(path, R"({"speed": 30})");
  EXPECT_EQ(speedIn(read()), 30) << "written over in place, another size";

  std::filesystem::remove(path);
  EXPECT_THAT(read().errors, testing::ElementsAre("prefabs/Arm.json: no such file (" + path.string() + ")"));
  writeWholeFile(path, R"({"speed": 4})");
  EXPECT_EQ(speedIn(read()), 4) << "made again";
  EXPECT_THAT(readTree("Arm.json", path, {}, 0).errors, testing::ElementsAre()) << "another name reads it for itself";
  EXPECT_EQ(readTree("Arm.json", path, {}, 0).label, "Arm.json");
}

TEST(ReadTreeTest, ThreadsReadTheSameFilesWhileOneIsRewritten) {
  TempFolder folder;
  const auto path = folder / "Arm.json";
  const auto other = folder / "Hook.json";
  writeWholeFile(path, R"({"speed": 1})");
  writeWholeFile(other, R"({"speed": 9})");
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // A reader may catch the file half written; whatever it reads whole is one version.
        TreeFile arm = readTree("prefabs/Arm.json", path);
        if (arm.ok() && speedIn(arm) != 1 && speedIn(arm) != 2) wrong = true;
        if (speedIn(readTree("prefabs/Hook.json", other)) != 9) wrong = true;
      }
    });
  for (int i = 0; i < 100; ++i) writeWholeFile(path, i % 2 ? R"({"speed": 1})" : R"({"speed": 2})");
  for (auto& r : readers) r.join();
  EXPECT_FALSE(wrong);
}

class BackgroundReadTest : public testing_support::EngineTest {};

TEST_F(BackgroundReadTest, AScenePreparedOnTheWorkerWhileTheMainThreadLoadsItToo) {
  content_tests::registerTestTypes();
  engine::content::useContentFolder(engine, engine::content::ContentFolder(CONTENT_TEST_FILES));
  auto load = engine.scenes().loadInBackground(0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine.scenes().loadNow("Yard"));
  load->waitUntilPrepared();
  step();
  EXPECT_TRUE(load->isDone());
  EXPECT_FALSE(load->failed());
  ASSERT_NE(engine.findByPath("Cranes/Right/Arm"), nullptr);
  EXPECT_EQ(engine.findByPath("Cranes/Right/Arm")->getComponent<content_tests::Spinner>()->speed, 45);
}

}  // namespace
