// The game's named sounds, synthesized from their descriptions in a sound file
// (content/sounds.json: an object of entries by name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/describe.h"

namespace engine::audio {

// Every fault of a sound file at once, one line each, naming the file, the entry and the field.
class SoundFileError : public std::runtime_error {
 public:
  explicit SoundFileError(std::vector<std::string> errors);
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

class Sounds {
 public:
  // Reads the descriptions of a sound file; throws SoundFileError.
  static std::map<std::string, ClipDesc> read(const std::filesystem::path& file);
  // Reads a sound file and makes its clips (each synthesized when first mixed), replacing
  // the loaded sounds; on error nothing changes.
  static void load(const std::filesystem::path& file);
  // Adds or replaces one sound.
  static void add(const std::string& name, const ClipDesc& desc);
  // The sound by name, or null.
  static ClipRef find(std::string_view name);
  static std::vector<std::string> names();
  static void clear();
  // Changes whenever the loaded sounds do.
  static std::uint64_t version();
};

}  // namespace engine::audio

namespace engine {
// A clip field in a scene file is written as the sound's name.
template <>
struct ValueTraits<audio::ClipRef> {
  static std::string label() { return "sound name"; }
  static std::string from(const Value& v, audio::ClipRef& out);
  static Value to(const audio::ClipRef& clip) { return clip ? Value::makeString(clip->name()) : Value{}; }
};
template <>
struct LookedUpValue<audio::ClipRef> : std::true_type {
  static std::uint64_t version() { return audio::Sounds::version(); }
};
}  // namespace engine
