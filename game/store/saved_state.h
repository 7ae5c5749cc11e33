// Everything the game remembers between runs, one typed pair of operations per preference,
// so no other code spells a key. Each call reads or writes the device's store at once.
#pragma once

namespace game {

class _SavedState {
 public:
  _SavedState() = delete;

  // "Player": the chosen machine, counted from 0.
  static int getPlayer();
  static void setPlayer(int p);

  // "Level" + machine index ("Level0", "Level10"): the machine's highest open level. A
  // stored 0 (or none) reads as 1, so level 1 is always open.
  static int GetOpenLevelNumber(int i);
  static void SetOpenLevelNumber(int i, int x);

  // The switches "Sound", "Music", "Vibration": 0 never set, 1 off, 2 on.
  static constexpr int kNeverSet = 0;
  static constexpr int kOn = 2;
  static int GetSound();
  static void SetSound(int x);
  static int GetMusic();
  static void SetMusic(int x);
  static int GetVibration();
  static void SetVibration(int x);

  // "Policy": 1 once the privacy terms are accepted. "Rate": 1 once the player went to rate.
  static int GetPolicy();
  static void SetPolicy(int x);
  static int GetRateUs();
  static void SetRateUs(int x);
};

}  // namespace game
