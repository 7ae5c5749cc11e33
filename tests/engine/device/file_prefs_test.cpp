/*
 * Drives the file-backed store of integer preferences from outside and checks three things: the
 * values it reads back, the exact bytes of prefs.txt, and the error lines it logs. Stores on one
 * temporary folder are opened one after another or side by side, and forked children play the part
 * of other processes. The failing-save tests take their ways of breaking and mending a data folder
 * from the table in saveFailures(). Where log lines are counted, the CapturedLog is made before
 * the store under test, so that errors raised while opening it are counted too.
 */
#include "engine/device/file_prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::device::FilePrefs;
using testing_support::readWholeFile;
using testing_support::TempFolder;
using testing_support::writeWholeFile;

// Runs `body` in a child process and returns its exit status. The child leaves through
// _exit so nothing of the test program's state is torn down twice.
template <class F>
int inChild(F body) {
  pid_t pid = fork();
  // What the body returns becomes the exit status, of which only the low eight bits survive, so
  // bodies report with small non-negative numbers.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status lies in 0 to 255, so -1 can only mean that the child did not exit by itself,
  // for instance because a signal ended it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pins the file format byte for byte: a header with a version, the keys in sorted rather than
// written order, and a closing end line. The space, = and % of a key are written as %20, %3D and
// %25, because = parts key from value and % opens an escape.
TEST(FilePrefs, WritesOneLinePerKeyInSortedPlainText) {
  TempFolder folder;
  FilePrefs prefs(folder.path());
  prefs.setInt("Player", 1);
  prefs.setInt("Level0", 3);
  prefs.setInt("My Key=%", -7);
  EXPECT_EQ(readWholeFile(folder / "prefs.txt"),
            "groundwork-prefs 1\nLevel0=3\nMy%20Key%3D%25=-7\nPlayer=1\nend\n");
}

TEST(FilePrefs, AnyKeyAndValueReadBackInTheNextRun) {
  // Most of these keys would upset the format if written raw. "%41" must come back as itself and
  // not as "A", the newline must not split its line, and "end" and the header text must be taken
  // as keys because a value follows them.
  const std::vector<std::pair<std::string, int>> cases = {
      {"Player", 1},
      {"", 5},
      {"with space", -1},
      {"a=b", 2},
      {"100%", INT_MAX},
      {"%41", 6},
      {"two\nlines", INT_MIN},
      {"tab\there", 3},
      {"\xC3\xBCml\xC3\xA4ut", 4},
      {"end", 8},
      {"groundwork-prefs 1", 9},
      {"Level10", 0},
  };
  TempFolder folder;
  {
    // The inner scope ends this store before the next one opens, so the values can reach the
    // second store only through the file.
    FilePrefs prefs(folder.path());
    for (const auto& [key, value] : cases) prefs.setInt(key, value);
  }
  FilePrefs next(folder.path());
  for (const auto& [key, value] : cases) EXPECT_EQ(next.getInt(key), value) << "key [" << key << "]";
  EXPECT_EQ(next.getInt("never written"), 0);
}

TEST(FilePrefs, UnreadableFileIsMovedAsideAndDefaultsUsed) {
  // Each entry breaks one rule of the format. 4294967296 is 2 to the 32nd and does not fit an int,
  // and %G1 holds a digit that is not hexadecimal.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"someone else's file", "Player=3\nend\n"},
      {"cut short", "groundwork-prefs 1\nLevel0=3\nPlayer=1\n"},
      {"cut inside a line", "groundwork-prefs 1\nLevel0=3\nPla"},
      {"value not a number", "groundwork-prefs 1\nPlayer=three\nend\n"},
      {"value beyond 32 bits", "groundwork-prefs 1\nPlayer=4294967296\nend\n"},
      {"bad escape", "groundwork-prefs 1\nPl%G1=1\nend\n"},
      {"escape cut short", "groundwork-prefs 1\nPl%4=1\nend\n"},
      {"line without value", "groundwork-prefs 1\nPlayer\nend\n"},
      {"repeated key", "groundwork-prefs 1\nPlayer=1\nPlayer=2\nend\n"},
      {"text after the end", "groundwork-prefs 1\nPlayer=1\nend\nPlayer=2\n"},
  };
  for (const auto& [name, contents] : cases) {
    SCOPED_TRACE(name);
    testing_support::CapturedLog log;
    TempFolder folder;
    const auto file = folder / "prefs.txt";
    const auto aside = folder / "prefs.txt.unreadable-1";
    writeWholeFile(file, contents);

    FilePrefs prefs(folder.path());
    // The file counts as a whole or not at all: "cut short" holds an intact Player=1 line, yet the
    // answer is the default 0.
    EXPECT_EQ(prefs.getInt("Player"), 0);
    EXPECT_EQ(readWholeFile(aside), contents);
    // This has to be an ASSERT, since the lines below index the first error.
    ASSERT_EQ(log->errors().size(), 1u);
    EXPECT_NE(log->errors()[0].find(file.string()), std::string::npos) << log->errors()[0];
    EXPECT_NE(log->errors()[0].find(aside.string()), std::string::npos) << log->errors()[0];

    // The game carries on with a good file of its own and leaves the old one alone.
    prefs.setInt("Player", 2);
    EXPECT_EQ(FilePrefs(folder.path()).getInt("Player"), 2);
    EXPECT_EQ(readWholeFile(aside), contents);
    // Still one line: neither the write nor the second store found anything to complain about in
    // the new file.
    EXPECT_EQ(log->errors().size(), 1u);
  }
}

// The number in the name goes up when a place is taken, so a second damaged file does not
// overwrite the first one set aside.
TEST(FilePrefs, EachUnreadableFileKeepsItsOwnPlaceAside) {
  testing_support::CapturedLog log;
  TempFolder folder;
  writeWholeFile(folder / "prefs.txt", "first");
  FilePrefs first(folder.path());
  writeWholeFile(folder / "prefs.txt", "second");
  EXPECT_EQ(first.getInt("Player"), 0);  // an open store notices the damage on its next read
  EXPECT_EQ(readWholeFile(folder / "prefs.txt.unreadable-1"), "first");
  EXPECT_EQ(readWholeFile(folder / "prefs.txt.unreadable-2"), "second");
  EXPECT_EQ(log->errors().size(), 2u);
}

TEST(FilePrefs, ReadsWhatAnotherProcessWrote) {
  TempFolder folder;
  FilePrefs open(folder.path());
  open.setInt("Music", 2);

  // The child exits with 1 if it cannot see the parent's value and with 0 once it has written its
  // own, so a failure here tells the two directions apart.
  ASSERT_EQ(inChild([&] {
              FilePrefs child(folder.path());
              if (child.getInt("Music") != 2) return 1;
              child.setInt("Player", 7);
              return 0;
            }),
            0);
  // The child changed only its own copy of the memory, so the open store can learn of the 7 only
  // by reading the file again.
  EXPECT_EQ(open.getInt("Player"), 7) << "a store that was open all along";
  EXPECT_EQ(FilePrefs(folder.path()).getInt("Player"), 7) << "a store opened afterwards";
}

// A run's starting preferences go out as one replacement of the file, on top of what
// another process wrote meanwhile.
TEST(FilePrefs, SeveralKeysAtOnceJoinWhatTheFileHolds) {
  TempFolder folder;
  FilePrefs prefs(folder.path());
  prefs.setInt("Sound", 1);
  ASSERT_EQ(inChild([&] {
              FilePrefs(folder.path()).setInt("Other", 5);
              return 0;
            }),
            0);
  // "Other" was written behind this store's back and must survive, while "Sound" goes from 1 to 0.
  // The file ends up with four keys, although only three are passed here.
  prefs.setInts({{"Level0", 2}, {"Sound", 0}, {"Player", 3}});
  EXPECT_EQ(readWholeFile(folder / "prefs.txt"), "groundwork-prefs 1\nLevel0=2\nOther=5\nPlayer=3\nSound=0\nend\n");
  EXPECT_EQ(prefs.getInt("Player"), 3);
}

TEST(FilePrefs, ProcessesWritingDifferentKeysKeepEachOthersWrites) {
  constexpr int kWrites = 100;
  TempFolder folder;
  FilePrefs parent(folder.path());
  parent.setInt("Parent", 1);  // its picture of the file is stale once the children write

  std::vector<pid_t> children;
  // Both children are started before either is waited for, so that their loops can overlap. If one
  // wrote the file from an old picture of it, it would undo the other's latest value and the final
  // count could fall short of 100.
  for (const char* key : {"A", "B"}) {
    pid_t pid = fork();
    if (pid == 0) {
      FilePrefs prefs(folder.path());
      for (int i = 1; i <= kWrites; ++i) prefs.setInt(key, i);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent last wrote before the children ran. This save must add its key to what the file
  // holds now, not put back its old picture without A and B.
  parent.setInt("Parent", 2);

  FilePrefs after(folder.path());
  EXPECT_EQ(after.getInt("A"), kWrites);
  EXPECT_EQ(after.getInt("B"), kWrites);
  EXPECT_EQ(after.getInt("Parent"), 2);
}

TEST(FilePrefs, WriterKilledMidLoopLeavesTheOldOrTheNewValue) {
  testing_support::CapturedLog log;
  TempFolder folder;
  // The value found in the file after the latest round. The next child counts on from it, so a
  // stale value from an earlier round cannot pass for a new one.
  int settled = 0;
  for (int round = 0; round < 20; ++round) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t pid = fork();
    if (pid == 0) {
      // The child's loop has no end of its own, so it asks the kernel to kill it should the test
      // process die first.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(acks[0]);
      FilePrefs prefs(folder.path());
      for (int value = settled + 1;; ++value) {
        prefs.setInt("Level0", value);
        // The number is sent only after setInt has returned, so each number in the pipe stands for
        // a finished save.
        if (write(acks[1], &value, sizeof value) != sizeof value) _exit(1);
      }
    }
    // The parent must give up its own write end, or reading the pipe would never reach end of file
    // after the child is gone.
    close(acks[1]);
    // Let it finish a few writes (and the later rounds a different number), then kill it
    // wherever it happens to be.
    int acknowledged = settled, value = 0;
    for (int i = 0; i < 3 + round % 5; ++i) {
      ASSERT_EQ(read(acks[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
      acknowledged = value;
    }
    kill(pid, SIGKILL);
    // After this the child's write end is closed too. The loop below takes the acknowledgements
    // still waiting in the pipe and stops at end of file.
    waitpid(pid, nullptr, 0);
    while (read(acks[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) acknowledged = value;
    close(acks[0]);

    int stored = FilePrefs(folder.path()).getInt("Level0");
    // The kill can fall between a save and its acknowledgement. With 5 as the last number heard,
    // the file may hold 5 or 6, but nothing older or newer.
    EXPECT_TRUE(stored == acknowledged || stored == acknowledged + 1)
        << "round " << round << ": stored " << stored << ", last acknowledged " << acknowledged;
    settled = stored;
  }
  // The streamed message is evaluated only when the expectation fails, so errors()[0] is not
  // touched while the list is empty.
  EXPECT_TRUE(log->errors().empty()) << log->errors()[0];
  EXPECT_FALSE(std::filesystem::exists(folder / "prefs.txt.unreadable-1"));
}

// Ways a save can fail, each with what puts it right again. The store must keep every change
// in memory, say once which file failed and why, and write it all with the next save that
// works.
struct SaveFailure {
  const char* name;
  std::function<std::filesystem::path(const TempFolder&)> folder;  // the data folder to use
  // Both are handed the data folder that the folder function returned, not the temporary folder
  // around it.
  std::function<void(const std::filesystem::path&)> breakIt, mend;
  std::string namedFile;  // relative to the data folder, or empty for the folder itself
  // The system's own words for the error, looked for anywhere in the logged line.
  std::string cause;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. In the last case "blocker" is a plain file, so no folder can be made beneath it.
const std::vector<SaveFailure>& saveFailures() {
  namespace fs = std::filesystem;
  static const std::vector<SaveFailure> cases = {
      {"a directory where the temporary file goes", [](const TempFolder& t) { return t.path(); },
       [](const fs::path& d) { fs::create_directory(d / "prefs.txt.tmp"); },
       [](const fs::path& d) { fs::remove(d / "prefs.txt.tmp"); }, "prefs.txt.tmp", "Is a directory"},
      {"a directory where the lock file goes", [](const TempFolder& t) { return t.path(); },
       [](const fs::path& d) {
         // The earlier store has left a lock file here, and a directory can take the name only
         // once that is gone.
         fs::remove(d / "prefs.lock");
         fs::create_directory(d / "prefs.lock");
       },
       [](const fs::path& d) { fs::remove(d / "prefs.lock"); }, "prefs.lock", "Is a directory"},
      {"a data folder that cannot be made", [](const TempFolder& t) { return t / "blocker" / "groundwork"; },
       [](const fs::path& d) { writeWholeFile(d.parent_path(), "a file, not a folder"); },
       [](const fs::path& d) { fs::remove(d.parent_path()); }, "", "Not a directory"},
  };
  return cases;
}

TEST(FilePrefs, FailedSavesKeepEveryChangeUntilASaveSucceeds) {
  for (const SaveFailure& c : saveFailures()) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const std::filesystem::path folder = c.folder(temp);
    if (c.namedFile.empty()) {
      c.breakIt(folder);
    } else {
      FilePrefs({folder}).setInt("Saved", 1);  // a file from an earlier run
      c.breakIt(folder);
    }
    // The log starts after the damage is done, so it counts only what the store below reports.
    testing_support::CapturedLog log;
    {
      FilePrefs prefs(folder);
      prefs.setInt("Level0", 2);
      prefs.setInt("Level1", 1);
      prefs.setInt("Level0", 3);
      // Each setInt re-reads the file; what it could not write must survive that read.
      EXPECT_EQ(prefs.getInt("Level0"), 3);
      EXPECT_EQ(prefs.getInt("Level1"), 1);
      EXPECT_EQ(prefs.getInt("Saved"), c.namedFile.empty() ? 0 : 1);
      EXPECT_FALSE(prefs.saved());
      prefs.save();

      ASSERT_EQ(log->errors().size(), 1u) << "one line for the whole failure, not one per change";
      const std::string line = log->errors()[0];
      const std::filesystem::path named = c.namedFile.empty() ? folder : folder / c.namedFile;
      // Asking for " (" right after the path keeps the folder case honest: a message naming some
      // file inside the folder would not match.
      EXPECT_NE(line.find(named.string() + " ("), std::string::npos) << line;
      EXPECT_NE(line.find(c.cause), std::string::npos) << line;

      c.mend(folder);
      // One save that works must carry the earlier Level0 and Level1 along with the new key.
      prefs.setInt("Level2", 1);
      EXPECT_TRUE(prefs.saved());
      EXPECT_EQ(log->errors().size(), 1u);
    }
    FilePrefs next(folder);
    EXPECT_EQ(next.getInt("Level0"), 3);
    EXPECT_EQ(next.getInt("Level1"), 1);
    EXPECT_EQ(next.getInt("Level2"), 1);
  }
}

TEST(FilePrefs, SaveWritesWhatAFailedSetIntKeptBack) {
  testing_support::CapturedLog log;
  TempFolder folder;
  FilePrefs prefs(folder.path());
  // A directory holding the temporary file's name makes the save fail, as in the first case of
  // saveFailures().
  std::filesystem::create_directory(folder / "prefs.txt.tmp");
  prefs.setInt("Level0", 4);
  std::filesystem::remove(folder / "prefs.txt.tmp");
  prefs.save();
  EXPECT_TRUE(prefs.saved());
  EXPECT_EQ(FilePrefs(folder.path()).getInt("Level0"), 4);
  // Failing again after a success is news again.
  std::filesystem::create_directory(folder / "prefs.txt.tmp");
  // Both of these fail, but they belong to one run of failures and add one line. With the line
  // from the first failure that makes two.
  prefs.setInt("Level0", 5);
  prefs.setInt("Level0", 6);
  EXPECT_EQ(log->errors().size(), 2u);
}

TEST(FilePrefs, ALockHeldElsewhereDelaysTheWriteWithAMessageInsteadOfHanging) {
  testing_support::CapturedLog log;
  TempFolder folder;
  FilePrefs prefs(folder.path(), /*lockPatienceSeconds=*/0);
  // This write also creates the lock file, which the open below expects to find, as it does not
  // pass O_CREAT.
  prefs.setInt("Player", 1);
  // Another open of the lock file stands for a second process: flock locks belong to the
  // open file, not the process.
  int other = ::open((folder / "prefs.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  prefs.setInt("Level0", 2);
  prefs.setInt("Level1", 3);
  EXPECT_EQ(prefs.getInt("Level0"), 2);
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_NE(log->errors()[0].find((folder / "prefs.lock").string()), std::string::npos) << log->errors()[0];
  EXPECT_NE(log->errors()[0].find("another process"), std::string::npos) << log->errors()[0];

  ::close(other);
  // Closing the only descriptor of that open file released its lock, so this save can go through
  // without any new change.
  prefs.save();
  EXPECT_TRUE(prefs.saved());
  FilePrefs next(folder.path());
  EXPECT_EQ(next.getInt("Player"), 1);
  EXPECT_EQ(next.getInt("Level0"), 2);
  EXPECT_EQ(next.getInt("Level1"), 3);
}

// Opening a FIFO without a writer can block, and /dev/zero never ends, so plain reading would hang
// on either. The large file is 2 MiB of filler behind a good header, twice the limit.
TEST(FilePrefs, OnlyARegularFileOfSensibleSizeIsRead) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "a FIFO"},
      {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "a character device"},
      {"a directory", [](const fs::path& f) { fs::create_directory(f); }, "a directory"},
      {"a huge file", [](const fs::path& f) { writeWholeFile(f, "groundwork-prefs 1\n" + std::string(2 << 20, '#')); },
       "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::CapturedLog log;
    TempFolder folder;
    c.make(folder / "prefs.txt");
    FilePrefs prefs(folder.path());
    EXPECT_EQ(prefs.getInt("Player"), 0);
    ASSERT_EQ(log->errors().size(), 1u);
    EXPECT_NE(log->errors()[0].find(c.reason), std::string::npos) << log->errors()[0];
    // symlink_status looks at the moved entry itself, so the device case checks that the link was
    // set aside rather than what it points to.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "prefs.txt.unreadable-1")));
    prefs.setInt("Player", 2);
    EXPECT_EQ(FilePrefs(folder.path()).getInt("Player"), 2);
  }
}

}  // namespace
