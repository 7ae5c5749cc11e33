// Reading content files as JSON with comments, for the modules that read content (scenes,
// sounds, materials). Internal to the engine: game code never sees JSON types.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/read_file.h"

namespace engine::detail {

// Keeps keys in file order, so fields are set and errors reported in the order written.
using Json = nlohmann::ordered_json;

struct JsonFile {
  std::string label;  // how messages name the file, "scenes/Demo.json"
  Json doc;
  // Empty when the file was read and parsed; else every problem, each naming the file.
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

// Parses `text`; comments are allowed, duplicate keys and very deep nesting are errors.
// `onProgress`, when given, hears the fraction of the text read now and then, and 1 at the end.
JsonFile parseJson(std::string label, const std::string& text, const std::function<void(float)>& onProgress = {});
JsonFile readJson(std::string label, const std::filesystem::path& path,
                  const std::function<void(float)>& onProgress = {});

// The line for a file that could not be read, from readRegularFile's answer.
std::string unreadableMessage(const std::string& label, const std::filesystem::path& path, const FileRead& read);

// The whole text of a content file; throws Error (constructed from its lines) with the
// line unreadableMessage gives, the file named by its path.
template <class Error>
std::string textOrThrow(const std::filesystem::path& file) {
  FileRead read = readRegularFile(file);
  if (!read.ok) throw Error({unreadableMessage(file.string(), file, read)});
  return std::move(read.text);
}

// The line for a key written twice in one object of the file `label`.
std::string repeatedKeyMessage(const std::string& label, const std::string& key);

// "an object", "an array of 3", "the text \"x\"", ... for messages.
std::string describe(const Json& j);

}  // namespace engine::detail
