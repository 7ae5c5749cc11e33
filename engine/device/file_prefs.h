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
// Every setInt takes the folder's lock (prefs.lock), re-reads the file, applies the one
// change and replaces the file through a fsynced temporary and a rename: a process killed
// at any moment leaves the old file or the new one, and two processes writing different
// keys keep each other's writes. Reads check the file's identity (inode, size, modification
// time) on each call and re-read it when another process has replaced it.
//
// A file that cannot be read or parsed is renamed to prefs.txt.unreadable-<n> (first free
// n), an error line names both files, and the store carries on from defaults.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/device/prefs.h"

struct stat;

namespace engine::device {

class FilePrefs : public PrefsStore {
 public:
  explicit FilePrefs(std::filesystem::path folder);
  ~FilePrefs() override;
  FilePrefs(const FilePrefs&) = delete;
  FilePrefs& operator=(const FilePrefs&) = delete;

  int getInt(std::string_view key) override;
  void setInt(std::string_view key, int value) override;
  // Each write is already in place when setInt returns; this also makes the renames
  // durable by syncing the folder.
  void save() override;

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
  class Lock;
  static Stamp stampOf(const struct ::stat& info);

  // Brings values_ up to date with the file; `locked` when the caller holds the lock (and
  // so is about to write).
  void refresh(bool locked);
  void setAside(const std::string& reason);
  bool writeFile();

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path temp_;
  int lockFd_ = -1;
  Values values_;
  Stamp stamp_;
  // False once a file we could not read also could not be moved aside: we must not
  // replace it, so changes stay in memory.
  bool writable_ = true;
};

}  // namespace engine::device
