// Preferences kept in a text file in the data folder, shared safely between processes.
//
// The file, prefs.txt:
//
//     groundwork-prefs 1
//     Level0=3
//     Player=1
//     end
//
// One `key=value` line per key, sorted by key; the value is a decimal 32-bit integer. In
// keys, '%', '=' and every byte outside printable ASCII (space included) are written as
// %XX (two upper-case hex digits), so any key fits on its line. The closing "end" line
// shows the file is whole.
//
// Every setInt (or setInts, for several keys) takes the folder's lock (prefs.lock), re-reads
// the file, applies the change and replaces the file through a fsynced temporary and a
// rename: a process killed at any moment leaves the old file or the new one, and two
// processes writing different keys keep each other's writes. Reads check the file's identity (inode, size, modification
// time) on each call and re-read it when another process has replaced it.
//
// A write that fails (a full disk, a read-only folder, the lock held elsewhere for longer
// than the lock patience) loses nothing: the changes not yet on disk stay in memory, win
// over what is read from the file, and go out with the next write that succeeds (the next
// setInt or save). One error line names the file and the cause when saving starts to fail,
// and one info line says so when it works again.
//
// Only a regular file of at most 1 MiB is read. Anything else in its place (a FIFO, a
// device, a directory, a huge file), or a file that cannot be parsed, is renamed to
// prefs.txt.unreadable-<n> (first free n), an error line names both, and the store carries
// on from defaults.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/device/prefs.h"

struct stat;

namespace engine::device {

class FilePrefs : public PrefsStore {
 public:
  // How long a write waits for another process's lock before it gives up for now.
  static constexpr double kLockPatienceSeconds = 3.0;

  explicit FilePrefs(std::filesystem::path folder, double lockPatienceSeconds = kLockPatienceSeconds);
  ~FilePrefs() override;
  FilePrefs(const FilePrefs&) = delete;
  FilePrefs& operator=(const FilePrefs&) = delete;

  int getInt(std::string_view key) override;
  void setInt(std::string_view key, int value) override;
  // All of them in one replacement of the file, under one lock.
  void setInts(const std::vector<std::pair<std::string, int>>& values) override;
  // Writes what an earlier failure kept in memory, then makes the renames durable by
  // syncing the folder.
  void save() override;
  // Whether every change so far is in the file.
  bool saved() const { return unsaved_.empty(); }

  // The file's text for `values` and back; parse returns false with a reason for text that
  // is not a whole preferences file.
  using Values = std::map<std::string, int, std::less<>>;
  static std::string format(const Values& values);
  static bool parse(std::string_view text, Values& values, std::string& reason);

 private:
  // What identifies one version of the file on disk; a rename over it changes the inode.
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  // What went wrong with one attempt: the file that failed and why.
  struct Failure {
    std::string what;  // "write /data/prefs.txt.tmp"
    std::string cause;
  };
  class Lock;
  struct LockWaiter;
  static Stamp stampOf(const struct ::stat& info);

  // A change the game sees at once and the next write puts in the file.
  void keep(std::string_view key, int value);
  // Writes the changes kept so far, unless the file must not be replaced.
  void writeChanges();
  // Makes the folder and opens the lock file, if not done yet; false with `failure` set.
  bool openFolder(Failure& failure);
  // Takes the lock, re-reads the file and writes values_ out. `patience` is how long to
  // wait for another process's lock.
  void write(double patience);
  // Brings values_ up to date with the file (keeping unsaved changes on top); `locked`
  // when the caller holds the lock (and so is about to write).
  void refresh(bool locked);
  void takeFromDisk(Values values);
  void setAside(const std::string& reason);
  bool writeFile(Failure& failure);
  void reportFailure(const Failure& failure);

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path temp_;
  std::filesystem::path lockFile_;
  double lockPatience_;
  int lockFd_ = -1;
  std::shared_ptr<LockWaiter> waiter_;  // a wait for the lock that outlasted its patience
  Values values_;   // what the game sees: the file's values with unsaved_ on top
  Values disk_;     // what the file held when last read or written
  Values unsaved_;  // changes a failed write kept in memory
  Stamp stamp_;
  // False once a file we could not read also could not be moved aside: we must not
  // replace it, so changes stay in memory.
  bool writable_ = true;
  // Saving is failing and the error line has been written; cleared by the next success.
  bool failing_ = false;
  // The last attempt gave up waiting for the lock: the next ones in setInt do not wait
  // again, so a stuck process elsewhere cannot stall every change.
  bool lockTimedOut_ = false;
};

}  // namespace engine::device
