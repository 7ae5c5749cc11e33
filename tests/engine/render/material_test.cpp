/*
 * Checks the named material registry: loading it from JSON, adding entries by hand, looking them
 * up by name and reporting faulty files. The registry is static, so the fixture empties it after
 * each test and gives each test its own temporary folder for the file. A load replaces what an
 * earlier file supplied, but only if the whole file is valid. The last test reaches the same
 * registry through the reflected fields of MeshRenderer.
 */
#include "engine/render/material.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "engine/render/mesh_renderer.h"
#include "engine/render/register.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using namespace engine::render;
using testing::HasSubstr;

namespace {

class MaterialTest : public testing::Test {
 protected:
  // Materials outlive a test object because they are held statically, so without this a name added
  // in one test could be found in the next.
  ~MaterialTest() override {
    Materials::clear();
  }
  // Every call overwrites the same file, which the reload test needs. The returned reference is to
  // file_, so it stays usable after a second write.
  const std::filesystem::path& write(const std::string& text) {
    file_ = temp_ / "materials.json";
    std::ofstream(file_) << text;
    return file_;
  }
  testing_support::TempFolder temp_;
  std::filesystem::path file_;
};

TEST_F(MaterialTest, ShippedFileHasTheArrowSurfaces) {
  Materials::load(std::filesystem::path(GROUNDWORK_CONTENT_DIR) / "materials.json");
  Material green = Material::find("arrowGreen"), white = Material::find("arrowWhite");
  ASSERT_TRUE(green);
  ASSERT_TRUE(white);
  EXPECT_FALSE(green == white);
  EXPECT_EQ(white.desc().color, (Color{1, 1, 1, 1}));
  EXPECT_TRUE(Material::find("water").desc().transparent);
}

// Runs of one process load the same file again and again; the path alone never tells
// an edited file from the one loaded before.
TEST_F(MaterialTest, ReloadingTheSamePathTakesWhatItHoldsNow) {
  const auto& path = write(R"({"mud": {"color": [0.5, 0.5, 0.5]}, "sand": {"color": "#ffff00"}})");
  Materials::load(path);
  Material mud = Material::find("mud");
  // The handle mud is kept across the clear and its description is read afterwards, so clearing
  // must not invalidate handles already given out. The next check compares addresses, not values.
  Materials::clear();
  Materials::load(path);
  EXPECT_EQ(&Material::find("mud").desc(), &mud.desc()) << "the same text gives the same materials back";
  EXPECT_TRUE(Material::find("sand"));

  write(R"({"mud": {"color": [0.25, 0.5, 0.5]}})");
  Materials::load(path);
  // The file gives three channels, and the missing alpha becomes 1.
  EXPECT_EQ(Material::find("mud").desc().color, (Color{0.25f, 0.5f, 0.5f, 1}));
  EXPECT_FALSE(Material::find("sand")) << "a material no longer in the file is gone";
}

TEST_F(MaterialTest, NamesComeInNameOrderWhateverTheOrderOfAdding) {
  for (const char* name : {"zinc", "brick", "mud", "asphalt"}) Materials::add(MaterialDesc{name, {}, {}, 0, 0.5f, false});
  Materials::add(MaterialDesc{"mud", {0, 0, 1, 1}, {}, 0, 0.5f, false});
  EXPECT_THAT(Materials::names(), testing::ElementsAre("asphalt", "brick", "mud", "zinc"));
  EXPECT_EQ(Material::find("mud").desc().color, (Color{0, 0, 1, 1})) << "the later one replaces the first";
}

TEST_F(MaterialTest, BadFileReportsEveryFaultWithFileEntryAndField) {
  const auto& path = write(R"({
    "fine": {"color": [0.5, 0.5, 0.5]},
    "noColour": {"smoothness": 0.2},
    "bright": {"color": [2, 0, 0], "metallic": "very"},
    "typo": {"color": "#ffffff", "colour": "#000000"},
    "notAnObject": 3
  })");
  Materials::add({.name = "kept"});
  // FAIL() returns from the test instead of throwing, so the catch block sees only what load()
  // throws.
  try {
    Materials::load(path);
    FAIL() << "expected an error";
  } catch (const MaterialFileError& e) {
    std::string f = path.string() + ": material ";
    // One load has to collect all five faults instead of stopping at the first; their order is
    // left open.
    EXPECT_THAT(
        e.errors(),
        testing::UnorderedElementsAre(
            HasSubstr(f + "\"noColour\": field \"color\": missing"),
            f + "\"bright\": field \"color\": channels go from 0 to 1, got [2,0,0]",
            f + "\"bright\": field \"metallic\": expected a number from 0 to 1, got the text \"very\"",
            f + "\"typo\": field \"colour\": unknown field",
            f + "\"notAnObject\": expected an object describing the material"));
  }
  EXPECT_TRUE(Material::find("kept")) << "a failed load leaves the loaded materials alone";
  EXPECT_FALSE(Material::find("fine"));
}

TEST_F(MaterialTest, RendererFieldsReadNames) {
  registerTypes();
  Materials::add({.name = "arrowWhite"});
  const TypeInfo* info = TypeRegistry::find("MeshRenderer");
  ASSERT_TRUE(info);
  MeshRenderer r;
  // set() hands back its error as text rather than throwing, and the name is resolved at that
  // moment, so the material has to be registered first.
  EXPECT_EQ(info->field("material")->set(r, Value::makeString("arrowWhite")), "");
  EXPECT_EQ(r.material, Material::find("arrowWhite"));
  EXPECT_THAT(info->field("material")->set(r, Value::makeString("arrowPink")),
              HasSubstr("no material named \"arrowPink\""));
  EXPECT_EQ(info->field("mesh")->set(r, Value::makeString("sphere")), "");
  EXPECT_EQ(r.mesh, Mesh::Sphere);
  EXPECT_THAT(info->field("mesh")->set(r, Value::makeString("teapot")),
              HasSubstr("expected one of \"cube\""));
}

}  // namespace
