/*
 * Maps each typed getter and setter onto one integer in the device preferences and keeps no copy
 * in memory. Values pass through unchecked in both directions, except that an open level read as 0
 * is changed on the way out.
 */
#include "game/store/saved_state.h"

#include <string>

#include "engine/device/prefs.h"

namespace game {
namespace {
using engine::device::Prefs;

std::string levelKey(int machine) { return "Level" + std::to_string(machine); }
}  // namespace

int _SavedState::getPlayer() { return Prefs::getInt("Player"); }
void _SavedState::setPlayer(int p) { Prefs::setInt("Player", p); }

int _SavedState::GetOpenLevelNumber(int i) {
  int stored = Prefs::getInt(levelKey(i));
  // The 1 is only returned, not written back, so the preference itself stays at 0 or absent until
  // SetOpenLevelNumber stores something.
  return stored == 0 ? 1 : stored;
}
void _SavedState::SetOpenLevelNumber(int i, int x) { Prefs::setInt(levelKey(i), x); }

int _SavedState::GetSound() { return Prefs::getInt("Sound"); }
void _SavedState::SetSound(int x) { Prefs::setInt("Sound", x); }
int _SavedState::GetMusic() { return Prefs::getInt("Music"); }
void _SavedState::SetMusic(int x) { Prefs::setInt("Music", x); }
int _SavedState::GetVibration() { return Prefs::getInt("Vibration"); }
void _SavedState::SetVibration(int x) { Prefs::setInt("Vibration", x); }

int _SavedState::GetPolicy() { return Prefs::getInt("Policy"); }
void _SavedState::SetPolicy(int x) { Prefs::setInt("Policy", x); }
int _SavedState::GetRateUs() { return Prefs::getInt("Rate"); }
void _SavedState::SetRateUs(int x) { Prefs::setInt("Rate", x); }

}  // namespace game
