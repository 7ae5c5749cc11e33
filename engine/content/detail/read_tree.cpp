#include "engine/content/detail/read_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/content/detail/file_watch.h"
#include "engine/core/detail/json_file.h"
#include "engine/core/read_file.h"

namespace engine::content::detail {
namespace {

// Past this much source text kept, the files kept so far are let go: a long session that
// reads many files (a content check, a folder of edits) must not grow without end.
constexpr std::size_t kKeptTextLimit = std::size_t{32} << 20;

// What tells one version of a file on disk from another: a replacement changes the inode,
// an edit in place the size or the change time.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedNs = 0;
  long long changedNs = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct ::stat& info) {
  auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; };
  return Stamp{info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

// Files read, by path, with their trees. A file whose text may have changed is read again
// and its tree kept while the text is the same: a modification time cannot tell an edit
// made within the clock's resolution. Only a file last changed well before it was read is
// taken on its stamp alone: any later change stamps it with a later time.
struct Kept {
  TreeFile file;
  Stamp stamp;
  bool settled = false;  // changed at least the settling time before it was stamped
  // Taken before the stamp, where the file watch vouches for the file: while nothing is
  // reported since, the stamp is what the file would show.
  std::optional<FileWatch::Mark> mark;
};
struct Shelf {
  std::mutex mutex;
  std::unordered_map<std::string, Kept> byPath;
  std::size_t bytes = 0;
};

Shelf& shelf() {
  static Shelf s;
  return s;
}

std::size_t textBytes(const TreeFile& file) { return file.tree ? file.tree->source().size() : 0; }

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void ReadBatch::lookOnce() {
  if (looked_) return;
  FileWatch::get().look(anchor_);
  looked_ = true;
}

TreeFile readTree(std::string label, const std::string& path, const std::function<void(float)>& onProgress,
                  double settlingSeconds, ReadBatch* batch) {
  const std::string& key = path;
  Shelf& kept = shelf();
  FileWatch& watch = FileWatch::get();
  // A batch's anchor is taken as it is: made afresh for every file of a load, it would cost
  // more than the rest of a kept file's check.
  std::string folder;
  const std::string& anchor = batch ? batch->anchor() : (folder = folderOf(path));
  if (batch)
    batch->lookOnce();
  else
    watch.look(anchor);
  bool regular = false;
  Stamp stamp;
  std::optional<FileWatch::Mark> mark;
  {
    std::lock_guard lock(kept.mutex);
    auto it = kept.byPath.find(key);
    if (it != kept.byPath.end() && it->second.mark && watch.unchangedSince(key, anchor, *it->second.mark)) {
      regular = true;
      stamp = it->second.stamp;
      mark = it->second.mark;
    }
  }
  if (!mark) {
    // Stamped before the read: should the file change in between, the next use sees a newer
    // stamp and reads it again.
    mark = watch.watch(path, anchor);
    struct ::stat info {};
    regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (regular)
      stamp = stampOf(info);
    else
      mark.reset();
  }
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const bool settled = regular && std::max(stamp.modifiedNs, stamp.changedNs) <=
                                      now - static_cast<long long>(settlingSeconds * 1e9);
  auto done = [&] {
    if (onProgress) onProgress(1.0f);
  };
  if (regular) {
    std::lock_guard lock(kept.mutex);
    auto it = kept.byPath.find(key);
    if (it != kept.byPath.end() && it->second.settled && it->second.stamp == stamp && it->second.file.label == label) {
      it->second.mark = mark;
      done();
      return it->second.file;
    }
  }
  const std::filesystem::path onDisk = path;
  FileRead read = readRegularFile(onDisk);
  if (!read.ok) {
    TreeFile unread;
    unread.errors.push_back(engine::detail::unreadableMessage(label, onDisk, read));
    unread.label = std::move(label);
    done();
    return unread;
  }
  {
    std::lock_guard lock(kept.mutex);
    auto it = kept.byPath.find(key);
    if (it != kept.byPath.end() && it->second.file.label == label && it->second.file.tree->source() == read.text) {
      it->second.stamp = stamp;
      it->second.settled = settled;
      it->second.mark = mark;
      done();
      return it->second.file;
    }
  }
  TreeFile file = parseTree(std::move(label), std::move(read.text), onProgress);
  // Text that gave no tree is not kept: such a file fails to load, and is read again.
  if (!file.tree) return file;
  std::lock_guard lock(kept.mutex);
  if (auto old = kept.byPath.find(key); old != kept.byPath.end()) {
    kept.bytes -= textBytes(old->second.file);
    kept.byPath.erase(old);
  }
  if (kept.bytes + textBytes(file) > kKeptTextLimit) {
    kept.byPath.clear();
    kept.bytes = 0;
  }
  file.kept = true;
  kept.byPath.emplace(key, Kept{file, stamp, settled, mark});
  kept.bytes += textBytes(file);
  return file;
}

FileRead readKeptText(const std::string& label, const std::filesystem::path& file, const std::string& anchor) {
  ReadBatch batch(anchor);
  TreeFile kept = readTree(label, file.native(), {}, kSettlingSeconds, &batch);
  if (!kept.tree) return readRegularFile(file);
  FileRead read;
  read.ok = true;
  read.text = kept.tree->source();
  return read;
}

}  // namespace engine::content::detail
