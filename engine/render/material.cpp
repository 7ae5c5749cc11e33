/*
 * Keeps the loaded materials in one table by name and fills it from a JSON material file. A load
 * reads the text, turns each entry into a description while gathering its faults, and replaces the
 * whole table only when there were none; loading the same file with the same text again reuses the
 * materials made before. Scene fields reach the table through ValueTraits, which looks a material
 * up by its name. The table is shared by the whole process.
 */
#include "engine/render/material.h"

#include <mutex>

#include "engine/core/detail/json_file.h"
#include "engine/core/named_library.h"
#include "engine/core/text.h"

namespace engine::render {
namespace {

using engine::detail::Json;

NamedLibrary<Material>& library() {
  static NamedLibrary<Material> l;
  return l;
}

// The scene-value form of a JSON value, so colours read exactly as in scene files.
Value toValue(const Json& j) {
  if (j.is_boolean()) return Value::makeBool(j.get<bool>());
  if (j.is_number()) return Value::makeNumber(j.get<double>());
  if (j.is_string()) return Value::makeString(j.get<std::string>());
  if (j.is_array()) {
    Value v = Value::makeArray();
    for (auto& item : j) v.items.push_back(toValue(item));
    return v;
  }
  // Null and objects have no form here and become an empty Value; level() then reports them as a
  // mismatch.
  return Value{};
}

// Appends each fault to errors instead of stopping at the first. The description returned may be
// half filled, so descriptionsIn gives none back when errors is not empty.
MaterialDesc readEntry(const std::string& name, const Json& entry, const std::string& where,
                       std::vector<std::string>& errors) {
  MaterialDesc d;
  d.name = name;
  auto fault = [&](const std::string& field, const std::string& what) {
    errors.push_back(where + ": field \"" + field + "\": " + what);
  };
  // An absent field keeps the default from MaterialDesc. Both ends are allowed: 0 and 1 pass, 1.01
  // is a fault.
  auto level = [&](const char* field, float& out) {
    auto it = entry.find(field);
    if (it == entry.end()) return;
    Value v = toValue(*it);
    if (v.kind != Value::Kind::Number || v.number < 0 || v.number > 1)
      return fault(field, v.mismatch("a number from 0 to 1"));
    out = static_cast<float>(v.number);
  };
  for (auto& [key, value] : entry.items())
    if (key != "color" && key != "texture" && key != "metallic" && key != "smoothness" &&
        key != "transparent")
      fault(key, "unknown field");
  if (auto it = entry.find("color"); it == entry.end()) {
    fault("color", "missing; give [r, g, b], [r, g, b, a] or \"#rrggbb\"");
  } else {
    std::string err = ValueTraits<Color>::from(toValue(*it), d.color);
    if (!err.empty()) fault("color", err);
    // The range is checked only for a colour that could be read, and the first channel outside it
    // ends the loop: [2, 3, 0] gives one fault, not two.
    for (float channel : {d.color.r, d.color.g, d.color.b, d.color.a})
      if (err.empty() && (channel < 0 || channel > 1)) {
        fault("color", "channels go from 0 to 1, got " + it->dump());
        break;
      }
  }
  if (auto it = entry.find("texture"); it != entry.end()) {
    std::string err = ValueTraits<std::string>::from(toValue(*it), d.texture);
    if (!err.empty()) fault("texture", err);
  }
  if (auto it = entry.find("transparent"); it != entry.end()) {
    std::string err = ValueTraits<bool>::from(toValue(*it), d.transparent);
    if (!err.empty()) fault("transparent", err);
  }
  level("metallic", d.metallic);
  level("smoothness", d.smoothness);
  return d;
}

}  // namespace

const std::string& Material::name() const {
  static const std::string none;
  return desc_ ? desc_->name : none;
}

const MaterialDesc& Material::desc() const {
  if (!desc_) throw std::logic_error("no material is assigned");
  return *desc_;
}

Material Material::find(std::string_view name) { return library().find(name); }

// The base class is built before errors_, so joinLines reads the list before it is moved away.
MaterialFileError::MaterialFileError(std::vector<std::string> errors)
    : std::runtime_error(joinLines(errors)), errors_(std::move(errors)) {}

namespace {

// The descriptions in a material file's text, named `where` in messages; throws
// MaterialFileError.
std::map<std::string, MaterialDesc> descriptionsIn(const std::string& where, const std::string& text) {
  // Duplicate names are errors there, so no material silently replaces another.
  engine::detail::JsonFile parsed = engine::detail::parseJson(where, text);
  if (!parsed.ok()) throw MaterialFileError(parsed.errors);
  const Json& root = parsed.doc;
  if (!root.is_object()) throw MaterialFileError({where + ": expected an object of materials by name"});
  std::vector<std::string> errors;
  std::map<std::string, MaterialDesc> out;
  for (auto& [name, entry] : root.items()) {
    std::string entryWhere = where + ": material \"" + name + "\"";
    if (!entry.is_object()) {
      errors.push_back(entryWhere + ": expected an object describing the material");
      continue;
    }
    out[name] = readEntry(name, entry, entryWhere, errors);
  }
  // Thrown after the last entry, so faults from several materials arrive in one exception.
  if (!errors.empty()) throw MaterialFileError(std::move(errors));
  return out;
}

}  // namespace

std::map<std::string, MaterialDesc> Materials::read(const std::filesystem::path& file) {
  return descriptionsIn(file.string(), engine::detail::textOrThrow<MaterialFileError>(file));
}

void Materials::load(const std::filesystem::path& file) {
  static LastLoad<std::map<std::string, Material, std::less<>>> last;
  // The table's version once it took what `last` made; a load's check and replace go
  // together.
  static std::mutex loading;
  static std::uint64_t loadedAt = 0;
  const std::string where = file.string();
  std::string text = engine::detail::textOrThrow<MaterialFileError>(file);
  // From here on loads take turns, since last and loadedAt have to describe the same load.
  std::lock_guard lock(loading);
  if (auto same = last.same(where, text)) {
    // A table that still holds these very materials stays as it is, and so do the readings
    // of it that scene builds keep.
    if (library().version() != loadedAt) loadedAt = library().replace(std::move(*same));
    return;
  }
  std::map<std::string, Material, std::less<>> made;
  for (auto& [name, desc] : descriptionsIn(where, text)) made[name] = Material(desc);
  // The text has parsed by now; a faulty one has thrown before last or the table changed. made is
  // passed on here before the next line moves it into the table.
  last.keep(where, std::move(text), made);
  loadedAt = library().replace(std::move(made));
}

void Materials::add(MaterialDesc desc) {
  // Copied first, because the next line moves desc away.
  std::string name = desc.name;
  Material m(std::move(desc));
  library().add(name, std::move(m));
}

std::vector<std::string> Materials::names() { return library().names(); }

void Materials::clear() { library().clear(); }

std::uint64_t Materials::version() { return library().version(); }

}  // namespace engine::render

namespace engine {
// Null sets the field to no material. On an error out keeps the value it had.
std::string ValueTraits<render::Material>::from(const Value& v, render::Material& out) {
  if (v.kind == Value::Kind::Null) {
    out = {};
    return {};
  }
  if (v.kind != Value::Kind::String) return v.mismatch(label());
  render::Material m = render::Material::find(v.text);
  if (!m)
    return "no material named \"" + v.text + "\" is loaded (materials come from content/materials.json)";
  out = std::move(m);
  return {};
}
}  // namespace engine
