/*
 * Builds the scene loader's registry of game components. registerTypes() calls each module's
 * registration in turn, the panels' own among them, and adds the content rules last, once the
 * component types are in. A new module needs a call here as well as its own register function.
 */
#include "game/panels/register.h"

#include "engine/core/describe.h"
#include "game/ads/register.h"
#include "game/analytics/register.h"
#include "game/audio/register.h"
#include "game/level/register.h"
#include "game/machines/register.h"
#include "game/materials/register.h"
#include "game/panels/content_rules.h"
#include "game/panels/game_play_btns.h"
#include "game/roadwork/register.h"
#include "game/screens/register.h"
#include "game/utilities/register.h"

namespace game {

void registerPanelTypes() { engine::TypeRegistry::add<GamePlayBtns>("GamePlayBtns"); }

void registerTypes() {
  registerAudioTypes();
  registerAnalyticsTypes();
  registerAdsTypes();
  registerScreenTypes();
  registerLevelTypes();
  registerMachineTypes();
  registerPanelTypes();
  registerMaterialTypes();
  registerRoadworkTypes();
  registerUtilityTypes();
  registerContentRules();
}

}  // namespace game
