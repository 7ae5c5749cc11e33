// Surfaces by name, read from a material file (content/materials.json: an object of
// entries by name). A Material is a shared handle to one entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::render {

struct MaterialDesc {
  std::string name;
  Color color;
  std::string texture;       // picture name; empty for a plain colour
  float metallic = 0;        // 0..1
  float smoothness = 0.5f;   // 0..1
  bool transparent = false;  // blends by the colour's alpha
};

class Material {
 public:
  Material() = default;  // none
  explicit Material(MaterialDesc desc) : desc_(std::make_shared<const MaterialDesc>(std::move(desc))) {}

  // The loaded material of this name, or none.
  static Material find(std::string_view name);

  explicit operator bool() const { return desc_ != nullptr; }
  // "" for none.
  const std::string& name() const;
  // Throws std::logic_error for none.
  const MaterialDesc& desc() const;
  // Materials are the same when they carry the same name (none equals none).
  friend bool operator==(const Material& a, const Material& b) { return a.name() == b.name(); }

 private:
  std::shared_ptr<const MaterialDesc> desc_;
};

// Every fault of a material file at once, one line each, naming the file, entry and field.
class MaterialFileError : public std::runtime_error {
 public:
  explicit MaterialFileError(std::vector<std::string> errors);
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

class Materials {
 public:
  // Reads a material file; throws MaterialFileError.
  static std::map<std::string, MaterialDesc> read(const std::filesystem::path& file);
  // Reads a material file, replacing the loaded materials; on error nothing changes.
  static void load(const std::filesystem::path& file);
  // Adds or replaces one material.
  static void add(MaterialDesc desc);
  static std::vector<std::string> names();
  static void clear();
  // Changes whenever the loaded materials do.
  static std::uint64_t version();
};

}  // namespace engine::render

namespace engine {
// A material field in a scene file is written as the material's name.
template <>
struct ValueTraits<render::Material> {
  static std::string label() { return "material name"; }
  static std::string from(const Value& v, render::Material& out);
  static Value to(const render::Material& m) { return m ? Value::makeString(m.name()) : Value{}; }
};
template <>
struct LookedUpValue<render::Material> : std::true_type {
  static std::uint64_t version() { return render::Materials::version(); }
};
}  // namespace engine
