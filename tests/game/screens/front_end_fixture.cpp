/*
 * Prepares a headless engine for tests that run the front-end scenes themselves. The constructor
 * registers component types, then attaches the content folder, and clears the process-wide level
 * choice and analytics, which the destructor clears again. Tests open a scene by name and reach
 * its objects by path.
 */
#include "tests/game/screens/front_end_fixture.h"

#include <stdexcept>

#include "engine/content/content_folder.h"
#include "engine/content/register_types.h"
#include "engine/content/scene_files.h"
#include "engine/core/engine.h"
#include "game/panels/register.h"
#include "game/screens/level_selection.h"

namespace front_end_test {

FrontEndTest::FrontEndTest() {
  engine::content::registerEngineTypes();
  game::registerTypes();
  engine::content::useContentFolder(engine, engine::content::ContentFolder(engine::content::ContentFolder::defaultRoot()));
  game::LevelSelection::SelectedLevel = 0;
  engine::services::Analytics::reset();
}

// The choice lives for the process; the next test starts as a fresh one would.
FrontEndTest::~FrontEndTest() {
  game::LevelSelection::SelectedLevel = 0;
  engine::services::Analytics::reset();
}

void FrontEndTest::open(const std::string& sceneName) {
  // A failed load returns from open() alone, before the step; the calling test carries on.
  ASSERT_TRUE(engine.scenes().loadNow(sceneName));
  step();
}

engine::GameObject& FrontEndTest::object(const std::string& path) {
  engine::GameObject* o = engine.activeScene().find(path);
  // Throwing fails the one test with path and scene named, where a null dereference would crash
  // the whole run.
  if (!o) throw std::runtime_error("no object " + path + " in " + scene());
  return *o;
}

std::string FrontEndTest::scene() { return engine.activeScene().name(); }

}  // namespace front_end_test
