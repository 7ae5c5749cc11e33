#include "game/level/register.h"

#include "engine/content/script_hooks.h"
#include "engine/core/describe.h"
#include "game/level/book_reading_script.h"
#include "game/level/counter.h"
#include "game/level/game_play_manager.h"
#include "game/level/game_play_references.h"
#include "game/level/level.h"
#include "game/level/location_marker.h"
#include "game/level/task.h"
#include "game/level/timer.h"

namespace game {

void registerLevelTypes() {
  engine::TypeRegistry::add<GamePlayReferences>("GamePlayReferences");
  engine::TypeRegistry::add<Level>("Level");
  engine::TypeRegistry::add<task>("task");
  engine::TypeRegistry::add<Finish>("Finish");
  engine::TypeRegistry::add<Pointer>("Pointer");
  engine::TypeRegistry::add<GamePlayManager>("GamePlayManager");
  engine::TypeRegistry::add<Timer>("Timer");
  engine::TypeRegistry::add<Counter>("Counter");
  engine::TypeRegistry::add<LocationMarker>("LocationMarker");
  engine::TypeRegistry::add<BookReadingScript>("BookReadingScript");
  // The rating prompt counts the completions of one start of the game, not of a process
  // that plays several runs.
  engine::content::ScriptHooks::atRunStart("levelCompCount", [] { GamePlayManager::levelCompCount = 0; });
}

}  // namespace game
