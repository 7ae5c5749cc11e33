/*
 * Runs the game's content rules over folders of scene files and compares the problem texts they
 * return. One folder breaks many rules, a second has faults between machines, slots and cards, and
 * the last is the content the game ships with. The texts are matched word for word, so a change of
 * wording in the rules has to be made here as well.
 */
#include <gmock/gmock.h>

#include "engine/content/check.h"
#include "engine/content/content_folder.h"
#include "engine/content/register_types.h"
#include "game/panels/content_rules.h"
#include "game/panels/register.h"
#include "tests/support/engine_fixture.h"

namespace {

// The types of the engine and then the game are registered before a test body runs, so the
// components named in the scene files are known when the checks start. The folder member is built
// earlier still, ahead of the constructor body.
class ContentRulesTest : public testing_support::EngineTest {
 protected:
  ContentRulesTest() {
    engine::content::registerEngineTypes();
    game::registerTypes();
  }
  engine::content::ContentFolder broken{RULES_FILES};
};

// The match is exact but ignores order: a missing problem fails, and so does an extra one. One
// mistake may give several lines. Levels with 4 entries is no multiple of five and also differs
// from the 5 Players and 5 positions; with no complete machine left, the cards for machines 0 and
// 1 are reported too. Scene 2 is inside the build list but still empty, while 9 lies past its end.
TEST_F(ContentRulesTest, EachBrokenRuleNamesTheFileTheObjectAndTheField) {
  EXPECT_THAT(
      game::checkGameContent(engine, broken),
      testing::UnorderedElementsAre(
          "scenes/menu.json: ToNowhere [LoadScreen] sceneToLoad: 2 is not a scene of the build list (build.json: 0 "
          "menu, 1 cards, 2 (none yet), 3 play)",
          "scenes/menu.json: PastTheEnd [LoadScreen] sceneToLoad: 9 is not a scene of the build list (build.json: 0 "
          "menu, 1 cards, 2 (none yet), 3 play)",
          "scenes/menu.json: PastTheEnd [LoadScreen] videoAd: a loading screen shows it, so it must be set",
          "scenes/menu.json: PastTheEnd [LoadScreen] loadingImage: a loading screen shows it, so it must be set",
          "scenes/menu.json: PastTheEnd [LoadScreen] loadingBar: a loading screen shows it, so it must be set",
          "scenes/play.json: Registry [GamePlayReferences] Levels: 4 entries; every machine has five level slots, so "
          "it needs a multiple of five",
          "scenes/play.json: Registry [GamePlayReferences] Players: Players, PlayerPos and Levels differ in length "
          "(5, 5, 4); each slot needs all three",
          "scenes/play.json: Level [Level] cutSceneTime: 1 time for 2 cut-scenes; every cut-scene needs its time",
          "scenes/play.json: Level [Level] taskTexts: no text for the first task",
          "scenes/play.json: Story [BookReadingScript] story: 2 stories for 5 level slots; every slot needs its story",
          "scenes/cards.json: Cards/Excavator [Button] onClick: machine 1 has no five level slots in "
          "scenes/play.json (no machine has them)",
          "scenes/cards.json: Cards/Loader [Button] onClick: machine 0 has no five level slots in "
          "scenes/play.json (no machine has them)",
          "scenes/cards.json: Cards/Blank [Button] onClick: a card calls machineSelection.machSelected with its "
          "machine index",
          "scenes/cards.json: Picture [changeRenderer] images: no entry for machine 1 (the card Cards/Excavator)"));
}

// The second folder's path is the first one's with a suffix joined on by the compiler. Slots go to
// machines in fives, so entry 17 belongs to machine 17 / 5 = 3, whose slots are 15 to 19.
TEST_F(ContentRulesTest, AMachineWithItsFiveSlotsNeedsACardAndNoMachineIsHalfIn) {
  EXPECT_THAT(game::checkGameContent(engine, engine::content::ContentFolder{RULES_FILES "_uncarded"}),
              testing::UnorderedElementsAre(
                  "scenes/play.json: Registry [GamePlayReferences] Players: machine 1 has its five "
                  "level slots but no card in scenes/cards.json",
                  "scenes/play.json: Registry [GamePlayReferences] Levels: entry 17 (level slot 17) names no object, "
                  "while machine 3 has other slots set"));
}

// The engine's general check returns the game's rule problems along with its own, so this looks
// for single entries and lets the list hold others.
TEST_F(ContentRulesTest, TheCheckRunsTheRulesAndReportsBindingsThatCannotBeMade) {
  std::vector<std::string> problems = engine::content::checkContent(engine, broken);
  EXPECT_THAT(problems, testing::Contains(testing::HasSubstr("scenes/play.json: Level [Level] taskTexts")));
  EXPECT_THAT(problems, testing::Contains("scenes/bindings.json: Binding [Button] onClick: method changeSettings takes a "
                                          "whole-number argument, got the text \"loud\""));
}

TEST_F(ContentRulesTest, TheGamesOwnContentKeepsEveryRule) {
  engine::content::ContentFolder content{engine::content::ContentFolder::defaultRoot()};
  EXPECT_THAT(game::checkGameContent(engine, content), testing::IsEmpty());
}

}  // namespace
