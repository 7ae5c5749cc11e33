// The device's key-value preference store: integers under text keys, kept between runs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::device {

// A place that keeps preferences. Any text is a valid key, the empty one included.
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  virtual int getInt(std::string_view key) = 0;  // 0 when the key was never written
  virtual void setInt(std::string_view key, int value) = 0;
  // Several keys at once, as one write where the store can (a run's starting preferences).
  virtual void setInts(const std::vector<std::pair<std::string, int>>& values) {
    for (const auto& [key, value] : values) setInt(key, value);
  }
  // Makes what was written so far survive a power cut, not only a crash.
  virtual void save() = 0;
};

// Forgets everything with its engine; what tests and one-off runs use.
class MemoryPrefs : public PrefsStore {
 public:
  int getInt(std::string_view key) override;
  void setInt(std::string_view key, int value) override;
  void save() override {}

 private:
  std::map<std::string, int, std::less<>> values_;
};

// The current engine's store. A new engine starts with an empty memory store; the game
// executable switches to the data folder's file with useDataFolder(). Main thread only.
class Prefs {
 public:
  static int getInt(std::string_view key);
  static void setInt(std::string_view key, int value);
  static void setInts(const std::vector<std::pair<std::string, int>>& values);
  static void save();

  static void use(std::unique_ptr<PrefsStore> store);
  // The file store in DataDir::path().
  static void useDataFolder();
  static PrefsStore& store();
};

}  // namespace engine::device
