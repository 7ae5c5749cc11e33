/*
 * Checks the saved settings and level progress against the preference store beneath them. Most
 * checks go through both the accessor and the raw key, so a getter and setter that agreed on a
 * wrong key would still fail. The last test moves the store from memory to a folder and reads it
 * back under a second engine.
 */
#include "game/store/saved_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/device/data_dir.h"
#include "engine/device/prefs.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::device::Prefs;
using game::_SavedState;

// Ties a stored key to its accessors, so one loop can put every setting through the same checks.
struct Preference {
  const char* key;
  std::function<int()> get;
  std::function<void(int)> set;
};

const std::vector<Preference>& preferences() {
  static const std::vector<Preference> all = {
      {"Player", _SavedState::getPlayer, _SavedState::setPlayer},
      {"Sound", _SavedState::GetSound, _SavedState::SetSound},
      {"Music", _SavedState::GetMusic, _SavedState::SetMusic},
      {"Vibration", _SavedState::GetVibration, _SavedState::SetVibration},
      {"Policy", _SavedState::GetPolicy, _SavedState::SetPolicy},
      {"Rate", _SavedState::GetRateUs, _SavedState::SetRateUs},
  };
  return all;
}

class SavedStateTest : public testing_support::EngineTest {};

TEST_F(SavedStateTest, FreshInstallReadsZeroAndLevelOneOpen) {
  for (const Preference& p : preferences()) EXPECT_EQ(p.get(), 0) << p.key;
  // A machine with nothing stored reports level 1, not 0, so its first level can be played.
  for (int machine : {0, 1, 4, 10}) EXPECT_EQ(_SavedState::GetOpenLevelNumber(machine), 1) << machine;
}

TEST_F(SavedStateTest, EachPreferenceHasItsOwnKeyAndKeepsAnyValue) {
  for (const Preference& p : preferences()) {
    SCOPED_TRACE(p.key);
    for (int value : {2, 1, 5, -3}) {  // values outside the conventions come back unchanged
      p.set(value);
      EXPECT_EQ(p.get(), value);
      EXPECT_EQ(Prefs::getInt(p.key), value);
    }
    // Back to 0, so the final -3 does not linger and every preference must read 0 before the next
    // one is tried.
    p.set(0);
    for (const Preference& other : preferences()) EXPECT_EQ(other.get(), 0) << other.key;
  }
}

TEST_F(SavedStateTest, OpenLevelIsKeptPerMachine) {
  _SavedState::SetOpenLevelNumber(2, 3);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(2), 3);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(0), 1);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(1), 1);
  EXPECT_EQ(Prefs::getInt("Level2"), 3);

  _SavedState::SetOpenLevelNumber(1, 4);
  // Machines 1 and 10 give the keys "Level1" and "Level10"; one being a prefix of the other must
  // not mix them up.
  _SavedState::SetOpenLevelNumber(10, 2);
  EXPECT_EQ(Prefs::getInt("Level1"), 4);
  EXPECT_EQ(Prefs::getInt("Level10"), 2);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(1), 4);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(10), 2);

  // A stored 0 reads as 1, the same as a missing value.
  _SavedState::SetOpenLevelNumber(2, 0);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(2), 1);
}

TEST_F(SavedStateTest, SettingsSurviveARestartOnTheSameDataFolder) {
  testing_support::TempFolder folder;
  // The directory has to be set before useDataFolder(), which switches the preferences over to it.
  engine::device::DataDir::set(folder.path());
  Prefs::useDataFolder();
  _SavedState::SetVibration(1);
  _SavedState::SetOpenLevelNumber(0, 3);
  _SavedState::SetPolicy(1);
  // Written out here so that the second engine finds the values on disk.
  Prefs::save();

  {
    engine::Engine restarted;
    EXPECT_EQ(_SavedState::GetVibration(), 0) << "a new engine starts from an empty memory store";
    Prefs::useDataFolder();
    EXPECT_EQ(_SavedState::GetVibration(), 1);  // still off
    EXPECT_EQ(_SavedState::GetOpenLevelNumber(0), 3);
    EXPECT_EQ(_SavedState::GetPolicy(), 1);
    EXPECT_EQ(_SavedState::GetSound(), 0);  // never written: 0, not on
    EXPECT_EQ(_SavedState::GetMusic(), 0);
  }
  // The directory is process-wide, so it is put back before the temporary folder goes out of
  // scope.
  engine::device::DataDir::reset();
  EXPECT_TRUE(log->errors().empty());
}

}  // namespace
