#include "engine/content/content_folder.h"

#include <algorithm>

#include "engine/content/detail/json_file.h"
#include "engine/content/detail/read_tree.h"
#include "engine/core/named_library.h"
#include "engine/core/read_file.h"
#include "engine/core/scene.h"
#include "engine/core/text.h"

namespace engine::content {

std::filesystem::path ContentFolder::defaultRoot() { return GROUNDWORK_CONTENT_DIR; }

std::string ContentFolder::checkName(const std::string& name) {
  if (name.empty()) return "a name may not be empty";
  // Folders inside the content folder are fine ("machines/Loader"); climbing out is not. One
  // pass: a level's load checks the name of every prefab it uses.
  bool usable = true;
  bool partStarts = true;  // the next character begins a part between slashes
  for (char c : name) {
    if (c == '\\' || c == '\0' || (partStarts && (c == '/' || c == '.'))) {
      usable = false;
      break;
    }
    partStarts = c == '/';
  }
  if (!usable || partStarts)
    return "\"" + name + "\" is not a usable name (folders split by single slashes, no part starting with a dot)";
  return {};
}

namespace {

// The scene names a build list's text gives, or throws SceneLoadError with its problems.
std::vector<std::string> buildListIn(const std::string& text) {
  detail::JsonFile file = detail::parseJson("build.json", text);
  std::vector<std::string> names;
  if (file.ok() && !file.doc.is_array())
    file.errors.push_back("build.json: expected an array of scene names, got " + detail::describe(file.doc));
  if (file.ok()) {
    for (std::size_t i = 0; i < file.doc.size(); ++i) {
      const detail::Json& item = file.doc[i];
      // null keeps the place of a scene that is not built yet.
      if (item.is_null()) {
        names.emplace_back();
        continue;
      }
      std::string problem = item.is_string() ? ContentFolder::checkName(item.get<std::string>())
                                             : "expected a scene name, got " + detail::describe(item);
      if (!problem.empty())
        file.errors.push_back("build.json: scene " + std::to_string(i) + ": " + problem);
      else
        names.push_back(item.get<std::string>());
    }
  }
  if (!file.ok()) {
    throw SceneLoadError(joinLines(file.errors));
  }
  return names;
}

}  // namespace

std::vector<std::string> ContentFolder::buildList() const {
  const std::filesystem::path path = root_ / "build.json";
  FileRead read = detail::readKeptText("build.json", path);
  if (!read.ok) throw SceneLoadError(joinLines({engine::detail::unreadableMessage("build.json", path, read)}));
  // Every run of a process reads the same build list: unchanged text is not parsed again.
  static LastLoad<std::vector<std::string>> last;
  if (auto same = last.same(path.native(), read.text)) return std::move(*same);
  std::vector<std::string> names = buildListIn(read.text);
  last.keep(path.native(), std::move(read.text), names);
  return names;
}

std::vector<std::string> ContentFolder::namesIn(const char* subfolder) const {
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path top = root_ / subfolder;
  // A missing folder sets ec and gives an empty list; an error midway ends the walk and keeps the
  // names found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".json") continue;
    // Relative to `top` and with forward slashes on every platform, the form checkName takes.
    std::string name = it->path().lexically_relative(top).replace_extension().generic_string();
    if (checkName(name).empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace engine::content
