// The small components around the ad manager: one-per-process objects, one-line scene
// access to every ad operation, a self-contained app-open loader and a self-contained
// rewarded-ad loader whose reward only writes a log line.
#pragma once

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/services/ad_network.h"
#include "engine/services/utc_clock.h"

namespace game {

// Keeps one copy of the object it sits on across scenes: the first wins, later ones go at once.
class NAScript : public engine::Component {
 public:
  static engine::Ref<NAScript> instance;
  void onCreate() override;
  static void describe(engine::TypeBuilder<NAScript>&) {}
};

// For scene buttons: each operation calls the ad manager's operation of the same name.
// Without a manager a button writes the missing-reference error line and does nothing.
class AdsCallingScript : public engine::Component {
 public:
  // Loads the scene of that name at once, without a loading screen.
  void ChangeScene(std::string sceneName);
  void ShowBanner();
  void HideBanner();
  void ShowCustomBanner();
  void HideCustomBanner();
  void ShowInterstitialAd();
  void ShowRewardedAd();
  void ShowRewawrdedInterstitialAd();
  void ShowAppOpenAd();
  void ShowNativeAd();
  void HideNativeAd();
  static void describe(engine::TypeBuilder<AdsCallingScript>& t);
};

// Opens and closes the developer ad panel, whose buttons reach every ad operation.
class DevAdPanel : public engine::Component {
 public:
  engine::Ref<engine::GameObject> panel;
  void Open();
  void Close();
  static void describe(engine::TypeBuilder<DevAdPanel>& t);
};

// A second, self-contained way of loading and showing an app-open ad. Not a component: one
// per process, made on first use. Main thread only.
class AppOpenAdManager {
 public:
  static AppOpenAdManager& Instance();
  static constexpr const char* AD_UNIT_ID = "test/app-open";

  std::shared_ptr<engine::services::AppOpenAd> ad;
  bool isShowingAd = false;
  engine::services::UtcClock::TimePoint loadTime{};

  void LoadAd();
  // An ad is there and less than 4 hours old.
  bool IsAdAvailable() const;
  void ShowAdIfAvailable();

 private:
  AppOpenAdManager() = default;
  bool isCurrent(std::uint64_t serial) const { return ad && ad->serial() == serial; }
};

// Loads the app-open ad when it starts; a scene control shows it.
class OpenAppDemoScript : public engine::Component {
 public:
  void onStart() override;
  void ShowOpenAppAd();
  static void describe(engine::TypeBuilder<OpenAppDemoScript>& t);
};

enum class ActiveScene { MainMenu = 0, Selection = 1, Level = 2, Gameplay = 3 };

// Loads one rewarded ad per process, a second after the first copy starts; its reward only
// writes a line naming the screen the loading copy sat on.
class RewardedVideo : public engine::Component {
 public:
  // The identifiers of the two phone platforms; only the first is used.
  static std::string PrimaryAdUnitId;
  static std::string SecondaryAdUnitId;
  static std::string RewardedInterstitialFinal;
  static std::string adUnitId;
  static std::shared_ptr<engine::services::RewardedAd> rewardedAd;
  static bool FirstTimeFlag;

  ActiveScene activeScene = ActiveScene::MainMenu;

  void onStart() override;
  void CreateAndLoadRewardedAd();
  void ShowRewardedAd();
  static void describe(engine::TypeBuilder<RewardedVideo>& t);

 private:
  engine::Routine loadAfterASecond();
};

}  // namespace game
