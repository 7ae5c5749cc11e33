#include "engine/content/detail/file_watch.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <functional>

#include "tests/support/temp_folder.h"

using engine::content::detail::FileWatch;
using testing_support::TempFolder;
using testing_support::writeWholeFile;
namespace fs = std::filesystem;

namespace {

// base/content/prefabs/Arm.json in a fresh folder, as a content folder holds its files.
struct Layout {
  TempFolder top;
  fs::path base = top / "base";
  fs::path content = base / "content";
  fs::path folder = content / "prefabs";
  fs::path file = folder / "Arm.json";
  Layout() {
    fs::create_directories(folder);
    writeWholeFile(file, R"({"speed": 1})");
  }
};

struct Change {
  const char* name;
  std::function<void(Layout&)> before;  // before the watch, where the change needs it
  std::function<void(Layout&)> make;
};

void remake(const fs::path& folder, const fs::path& file) {
  fs::create_directories(folder);
  writeWholeFile(file, R"({"speed": 1})");
}

// Every change a stamp of the file would show, and every change to the way to it from its
// anchor (the content folder) and to where the anchor leads, is seen at the next look;
// reports about other names in the same folders are not about it.
TEST(FileWatchTest, EveryChangeToAFileOrTheWayToItIsReportedAtTheNextLook) {
  const Change changes[] = {
      {"written in place, the same size", {}, [](Layout& l) { writeWholeFile(l.file, R"({"speed": 2})"); }},
      {"its stamp set back",
       {},
       [](Layout& l) { fs::last_write_time(l.file, fs::last_write_time(l.file) - std::chrono::hours(24)); }},
      {"its permissions changed", {}, [](Layout& l) { fs::permissions(l.file, fs::perms::owner_read); }},
      {"replaced by a rename",
       {},
       [](Layout& l) {
         writeWholeFile(l.folder / "Arm.json.new", R"({"speed": 2})");
         fs::rename(l.folder / "Arm.json.new", l.file);
       }},
      {"removed", {}, [](Layout& l) { fs::remove(l.file); }},
      {"written through another link to it",
       [](Layout& l) { fs::create_hard_link(l.file, l.top / "Other.json"); },
       [](Layout& l) { writeWholeFile(l.top / "Other.json", R"({"speed": 2})"); }},
      {"opened to be written, as mapping it for writing begins",
       {},
       [](Layout& l) { ::close(::open(l.file.c_str(), O_RDWR | O_CLOEXEC)); }},
      {"replaced by a symbolic link",
       {},
       [](Layout& l) {
         writeWholeFile(l.top / "Other.json", R"({"speed": 2})");
         fs::remove(l.file);
         fs::create_symlink(l.top / "Other.json", l.file);
       }},
      {"its folder moved away and another put in its place",
       {},
       [](Layout& l) {
         fs::rename(l.folder, l.content / "old");
         remake(l.folder, l.file);
       }},
      {"a folder further up moved away and another put in its place",
       {},
       [](Layout& l) {
         fs::rename(l.content, l.top / "old");
         remake(l.folder, l.file);
       }},
      {"a folder on the way has its permissions changed",
       {},
       [](Layout& l) { fs::permissions(l.content, fs::perms::owner_all); }},
      {"a folder above the anchor moved away and another put in its place",
       {},
       [](Layout& l) {
         fs::rename(l.base, l.top / "old");
         remake(l.folder, l.file);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Layout layout;
    if (change.before) change.before(layout);
    FileWatch watch;
    const std::string path = layout.file.string();
    const std::string anchor = layout.content.string();
    std::optional<FileWatch::Mark> mark = watch.watch(path, anchor);
    if (!mark) GTEST_SKIP() << "the temporary folder is on a file system whose changes may go unreported";
    // Next to it: other names in the same folders.
    writeWholeFile(layout.folder / "Hook.json", "{}");
    fs::create_directory(layout.content / "scenes");
    writeWholeFile(layout.top / "Notes.txt", "edited");
    watch.look(anchor);
    ASSERT_TRUE(watch.unchangedSince(path, anchor, *mark)) << "only other names changed";
    change.make(layout);
    watch.look(anchor);
    EXPECT_FALSE(watch.unchangedSince(path, anchor, *mark));
  }
}

// Where a report could be missing, the watch does not vouch: the file is stamped instead.
TEST(FileWatchTest, PathsWhoseChangesCouldGoUnreportedAreNotVouchedFor) {
  Layout layout;
  fs::create_directory_symlink(layout.folder, layout.base / "linked");
  fs::create_symlink(layout.file, layout.folder / "Link.json");
  const std::string top = layout.base.string();
  const std::string paths[] = {
      "prefabs/Arm.json",                   // relative: the working folder can change
      top + "/content/./prefabs/Arm.json",  // a dot part
      top + "/content/../content/prefabs/Arm.json",
      top + "//content/prefabs/Arm.json",  // an empty part
      top + "/linked/Arm.json",            // through a folder that is a symbolic link
      top + "/content/prefabs/Link.json",  // a symbolic link itself
      top + "/content/prefabs/Missing.json",
      top + "/content/prefabs",  // a folder, not a file
      "/elsewhere/Arm.json",     // not under the anchor
  };
  FileWatch watch;
  if (!watch.watch(layout.file.string(), top))
    GTEST_SKIP() << "the temporary folder is on a file system whose changes may go unreported";
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::optional<FileWatch::Mark> mark = watch.watch(path, top);
    watch.look(top);
    EXPECT_FALSE(mark && watch.unchangedSince(path, top, *mark));
  }
  // A mark vouches only for the way from the anchor it was taken from.
  const std::string file = layout.file.string();
  std::optional<FileWatch::Mark> mark = watch.watch(file, top);
  watch.look(top);
  ASSERT_TRUE(mark && watch.unchangedSince(file, top, *mark));
  EXPECT_FALSE(watch.unchangedSince(file, layout.folder.string(), *mark));
}

}  // namespace
