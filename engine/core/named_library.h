// A process-wide table of named content (sounds, materials), read from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// Entries are kept hashed by name: a level's build looks a material up for every mesh.
template <class T>
class NamedLibrary {
 public:
  // Replaces the whole table, as loading a content file does; returns the version it gives.
  std::uint64_t replace(std::map<std::string, T, std::less<>> entries) {
    std::unordered_map<std::string, T, TextHash, std::equal_to<>> made;
    made.reserve(entries.size());
    for (auto& [name, entry] : entries) made.emplace(name, std::move(entry));
    std::lock_guard lock(mutex_);
    entries_ = std::move(made);
    return ++version_;
  }
  void add(const std::string& name, T entry) {
    std::lock_guard lock(mutex_);
    entries_[name] = std::move(entry);
    ++version_;
  }
  // Changes with every change to the table: an entry found while it stays the same is the
  // one a search would find now.
  std::uint64_t version() const { return version_.load(); }
  // The entry, or `fallback` when there is none by that name.
  T find(std::string_view name, T fallback = T()) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() ? fallback : it->second;
  }
  // In name order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    {
      std::lock_guard lock(mutex_);
      out.reserve(entries_.size());
      for (auto& [name, entry] : entries_) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    ++version_;
  }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, T, TextHash, std::equal_to<>> entries_;
  std::atomic<std::uint64_t> version_{0};  // changed under the lock, read without it
};

// The file something was last loaded from and what it made (a library's entries, a
// settings value): runs of one process load the same file again and again, and unchanged
// text need not be parsed again.
template <class Made>
class LastLoad {
 public:
  // What the last load made, when it was of this file with this text.
  std::optional<Made> same(const std::string& file, const std::string& text) const {
    std::lock_guard lock(mutex_);
    if (file != file_ || text != text_) return std::nullopt;
    return made_;
  }
  void keep(std::string file, std::string text, const Made& made) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    text_ = std::move(text);
    made_ = made;
  }

 private:
  mutable std::mutex mutex_;
  std::string file_, text_;
  Made made_;
};

}  // namespace engine
