// Knowing that files read before are still as they were, without asking the file system
// about each one. The kernel reports each change to a watched file, and to the names in
// each watched folder, inside the call that makes it (inotify), and the mount table
// reports its own changes: so one look at those reports, taken after an edit, sees the
// edit, and a level's load of dozens of files looks once instead of stamping each file.
//
// Files are watched below an anchor, a folder such as the content folder: the anchor and
// every folder from it down to the file are watched, and each look asks once where the
// anchor's path leads, so the folders above it (which may hold thousands of names, each
// of which a watch there would cost to set up) need no watch. A file is vouched for only
// where the reports are whole: an absolute path without symbolic links or dot parts below
// the anchor, on file systems that only this machine changes. Anywhere else, and whenever
// a watch cannot be made, it is stamped as before. The kernel does not report writes through a shared
// memory map of the file; opening the file to map it is reported, so only a map made
// before the watch goes unseen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::content::detail {

class FileWatch {
 public:
  // What unchangedSince() compares against: which version of the path's watch it was
  // taken from. Each report about the path, or about a folder on it, makes a new one.
  using Mark = std::uint64_t;

  // The process's watch, shared by every thread.
  static FileWatch& get();

  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Takes in every report made so far, and where `anchor` leads now: two system calls when
  // nothing changed.
  void look(const std::string& anchor);
  // Watches `path` and every folder on it from `anchor`, a folder above it, down; nullopt
  // where changes could go unreported. Take it before stamping the file: should the file
  // change after, the report comes after the mark.
  std::optional<Mark> watch(const std::string& path, const std::string& anchor);
  // Nothing was reported about `path`, nor about a folder on it, since `mark` was taken
  // from watch(path, anchor), and the anchor leads where it did, as of the last look at it.
  // Reports about other names do not count.
  bool unchangedSince(const std::string& path, const std::string& anchor, Mark mark) const;

 private:
  bool watchOne(const std::string& path, bool folder);
  bool watchAnchor(const std::string& anchor);
  void drain();
  void forgetUnder(const std::string& path);
  void forgetAll();

  mutable std::mutex mutex_;
  int reports_ = -1;  // the inotify descriptor
  int mounts_ = -1;   // the mount table, readable when it changed
  Mark versions_ = 0;
  // Watched paths, each with the watch of the file or folder it names now, whether that
  // watch hears every change there, and its version. A path whose name, or a folder on it,
  // was reported changed leaves, and is watched again on its next use; a report about a
  // file's bytes or stamp gives it a new version.
  struct Watched {
    int wd;
    bool folder;
    bool whole;
    Mark version;
    std::string anchor;  // a file's: the folders from there down are watched
  };
  std::map<std::string, Watched> watched_;
  // The folder each watched anchor's path led to when it was watched.
  struct Place {
    dev_t device;
    ino_t inode;
  };
  std::map<std::string, Place> anchors_;
  std::unordered_map<int, std::vector<std::string>> pathsOf_;
};

}  // namespace engine::content::detail
