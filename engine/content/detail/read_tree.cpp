#include "engine/content/detail/read_tree.h"

#include <mutex>
#include <unordered_map>

#include "engine/core/detail/json_file.h"
#include "engine/core/read_file.h"

namespace engine::content::detail {
namespace {

// Past this much source text kept, the files kept so far are let go: a long session that
// reads many files (a content check, a folder of edits) must not grow without end.
constexpr std::size_t kKeptTextLimit = std::size_t{32} << 20;

// Files read, by path. A file is read again on every use and its tree kept while the
// text is the same: comparing text costs little next to reading it into a tree, and,
// unlike a modification time, cannot miss an edit made within the clock's resolution.
struct Shelf {
  std::mutex mutex;
  std::unordered_map<std::string, TreeFile> byPath;
  std::size_t bytes = 0;
};

Shelf& shelf() {
  static Shelf s;
  return s;
}

std::size_t textBytes(const TreeFile& file) { return file.tree ? file.tree->source().size() : 0; }

}  // namespace

TreeFile readTree(std::string label, const std::filesystem::path& path, const std::function<void(float)>& onProgress) {
  FileRead read = readRegularFile(path);
  if (!read.ok) {
    TreeFile file;
    file.errors.push_back(engine::detail::unreadableMessage(label, path, read));
    file.label = std::move(label);
    if (onProgress) onProgress(1.0f);
    return file;
  }
  const std::string key = path.string();
  Shelf& kept = shelf();
  {
    std::lock_guard lock(kept.mutex);
    auto it = kept.byPath.find(key);
    if (it != kept.byPath.end() && it->second.label == label && it->second.tree->source() == read.text) {
      if (onProgress) onProgress(1.0f);
      return it->second;
    }
  }
  TreeFile file = parseTree(std::move(label), std::move(read.text), onProgress);
  // Text that gave no tree is not kept: such a file fails to load, and is read again.
  if (!file.tree) return file;
  std::lock_guard lock(kept.mutex);
  if (auto old = kept.byPath.find(key); old != kept.byPath.end()) {
    kept.bytes -= textBytes(old->second);
    kept.byPath.erase(old);
  }
  if (kept.bytes + textBytes(file) > kKeptTextLimit) {
    kept.byPath.clear();
    kept.bytes = 0;
  }
  file.kept = true;
  kept.byPath.emplace(key, file);
  kept.bytes += textBytes(file);
  return file;
}

}  // namespace engine::content::detail
