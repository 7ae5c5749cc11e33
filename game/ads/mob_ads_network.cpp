/*
 * Runs every ad format for the game from one manager object that is kept across scenes.
 * InitializeAds waits for a connection and starts the ad network; its answer reaches
 * OnInitialized, which loads the formats switched on by the ...Used flags. Each format has one
 * slot holding its current ad, and the Show methods act on that slot or, for several formats,
 * request an ad when it has none ready. Events come back through handOver and are matched by
 * serial against the slot, so those of a replaced ad are ignored. Handlers that reload first strip
 * the old ad's events, because afterwards the slot no longer holds that ad.
 */
#include "game/ads/mob_ads_network.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/link_opener.h"
#include "engine/device/reachability.h"

namespace game {

using namespace engine::services;
using engine::log::info;

namespace {
// Pause between connection checks while the device is offline; see InitializeWithTimeDelay.
constexpr double kRetrySeconds = 5;
constexpr auto kAppOpenLifetime = std::chrono::hours(4);
// Only this many of InterstitialIds take part in the fallback.
constexpr std::size_t kInterstitialChoices = 3;

AdNetwork& network() { return engine::Engine::current().system<AdNetwork>(); }

// Leaves the slot null whether or not it held an ad, so callers need no check of their own.
// destroy() ends the ad itself, even if another shared pointer still holds the handle.
template <class H>
void destroyAndClear(std::shared_ptr<H>& slot) {
  if (slot) slot->destroy();
  slot.reset();
}
}  // namespace

// Set by the first manager in onCreate and used by the other ad scripts to reach it.
engine::Ref<MobAdsNetwork> MobAdsNetwork::instance;

// --- actions ----------------------------------------------------------------------------

MobAdsNetwork::Action::Action(engine::Component* owner, std::function<void()> fn) : owner_(owner), fn_(std::move(fn)) {
  // The owner is required so that run can tell whether the component behind the function still
  // exists. Its path and type name are copied now, because they can no longer be asked for once it
  // is gone, which is when run logs them.
  if (!owner) throw std::invalid_argument("a rewarded-ad action needs the component it belongs to");
  ownerName_ = owner->gameObject().path() + " [" + owner->typeName() + "]";
}

void MobAdsNetwork::Action::run(std::string_view what) const {
  // An action without a function is a silent no-op; this is tested before the owner, so it does
  // not log a missing component either.
  if (!fn_) return;
  if (!owner_) {
    info(what, " of ", ownerName_, " does not run: its component is gone");
    return;
  }
  // A copy: the action may ask for another ad, which replaces the stored pair (and with it
  // the action still running).
  std::function<void()> fn = fn_;
  fn();
}

// --- hand-over --------------------------------------------------------------------------

template <class H, class... Args>
std::function<void(Args...)> MobAdsNetwork::on(const std::shared_ptr<H>& slot, const char* hook,
                                               void (MobAdsNetwork::*handler)(Args...)) {
  // Keeps the address of the slot, not of the ad, so the check sees whatever the slot holds when
  // the event is handled. The argument must therefore be a member of this manager, as a local
  // shared pointer would leave a dangling address. The slot must already hold the ad, since its
  // serial is read here.
  const std::shared_ptr<H>* where = &slot;
  std::uint64_t serial = slot->serial();
  return handOver<Args...>(engine::Ref<engine::Component>(this), hook,
                           [this, where, serial, handler](Args... args) {
                             // An event of an ad that a newer one replaced is old news.
                             if (!*where || (*where)->serial() != serial) return;
                             (this->*handler)(std::move(args)...);
                           });
}

template <class H>
std::function<void()> MobAdsNetwork::logOn(const std::shared_ptr<H>& slot, const char* hook, std::string line) {
  // Same rule as on(): pass the member slot, already filled. The line is fixed when the handler is
  // attached, which suits events that need no data from the ad.
  const std::shared_ptr<H>* where = &slot;
  std::uint64_t serial = slot->serial();
  return handOver(engine::Ref<engine::Component>(this), hook, [where, serial, line] {
    if (*where && (*where)->serial() == serial) info(line);
  });
}

// --- lifecycle --------------------------------------------------------------------------

void MobAdsNetwork::onCreate() {
  // The first manager survives scene changes; a copy arriving with a later scene removes its whole
  // object. That copy has loaded nothing, so its onDestroy finds empty slots and leaves the kept
  // manager's ads alone.
  if (!instance) {
    engine::dontDestroyOnLoad(gameObject());
    instance = this;
  } else {
    engine::destroy(gameObject());
  }
}

void MobAdsNetwork::onStart() {
  // Asks the kept instance rather than this copy, so the package name is reported only while the
  // ads have not been initialised.
  if (!instance->initialized) {
    if (PackageName.empty())
      engine::log::error("Enter a valid package name in inspector view!");
    else
      info("Package Name IS :", PackageName);
  }
  interstitialCounter = 0;
  if (adNativePanel) adNativePanel->setActive(false);
}

// Turns the native ad's arrival into a single panel activation: HandleNativeAdLoaded raises the
// flag, and the next update lowers it and shows the panel. Without the reset the panel would be
// switched on again every frame, undoing anyone who hid it.
void MobAdsNetwork::onUpdate() {
  if (!nativeAdLoaded) return;
  nativeAdLoaded = false;
  if (adNativePanel) adNativePanel->setActive(true);
}

void MobAdsNetwork::onDestroy() {
  // The ads go with the manager, so none of their events can reach it afterwards.
  destroyAndClear(bannerView);
  destroyAndClear(customBannerView);
  destroyAndClear(interstitial);
  destroyAndClear(rewardedAd);
  destroyAndClear(rewardedInterstitialAd);
  destroyAndClear(OpenAppAd);
  destroyAndClear(nativeAdLoader);
}

// --- start ------------------------------------------------------------------------------

void MobAdsNetwork::InitializeAds() {
  // Safe to call repeatedly once the network has answered. With a connection, start() is only a
  // request: initialized stays false until OnInitialized runs. Without one, the retry routine
  // calls back here after its wait.
  if (initialized) return;
  if (engine::device::hasConnection()) {
    network().start(handOver(engine::Ref<engine::Component>(this), "InitializeAds", [this] { OnInitialized(); }));
    network().setPausesAppDuringFullScreenAds(true);
  } else if (!initialized) {
    startRoutine(InitializeWithTimeDelay());
  }
}

// Repeats the connection check until it succeeds. Going offline for 12 seconds from the first call
// gives checks at about 0, 5, 10 and 15 seconds, and the network is started at the last one.
engine::Routine MobAdsNetwork::InitializeWithTimeDelay() {
  // One wait at a time: further InitializeAds calls while offline start routines that end here.
  if (initializedCalled) co_return;
  initializedCalled = true;
  co_await engine::realSeconds(kRetrySeconds);
  // Must be cleared before InitializeAds, which starts a new routine when still offline; that
  // routine would stop at the guard above and the retries would end.
  initializedCalled = false;
  InitializeAds();
}

void MobAdsNetwork::OnInitialized() {
  // A second start asked for before the first was ready answers too; the kinds load once.
  if (initialized) return;
  initialized = true;
  // These flags choose what is loaded up front. For the two banners that is all they decide:
  // ShowBanner and ShowCustomBanner request one on demand when their slot is empty.
  if (bannerUsed) RequestBanner();
  if (customBannerUsed) RequestCustomBanner();
  if (intersitialUsed) LoadInterstitial(0);
  if (rewardedAdUsed) CreateAndLoadRewardedAd();
  if (rewardedInterstitialUsed) CreateAndLoadRewardedInterstitialAd();
  if (appOpenAdUsed) LoadAppOpenAd();
  if (nativeAdUsed) RequestNativeAd();
}

// --- banners ----------------------------------------------------------------------------

void MobAdsNetwork::RequestBanner() {
  // The old view goes first, so two banners never share the corner. Handlers are attached after
  // the slot is filled, because on() reads the serial from it, and before load(), so no result is
  // missed.
  destroyAndClear(bannerView);
  bannerView = std::make_shared<BannerView>(BannerID, BannerSize::Standard, ScreenCorner::TopLeft);
  bannerView->loaded.add(on(bannerView, "HandleOnAdLoaded", &MobAdsNetwork::HandleOnAdLoaded));
  bannerView->failedToLoad.add(on(bannerView, "HandleOnAdFailedToLoad", &MobAdsNetwork::HandleOnAdFailedToLoad));
  bannerView->opened.add(logOn(bannerView, "HandleOnAdOpened", "HandleAdOpened event received"));
  bannerView->closed.add(logOn(bannerView, "HandleOnAdClosed", "HandleAdClosed event received"));
  bannerView->load(CreateAdRequest());
}

// Records the wish before any early return. If the banner is not there yet, HandleOnAdLoaded reads
// the status and carries the wish out when loading ends.
void MobAdsNetwork::ShowBanner() {
  statusOfBanner = BannerStatus::Show;
  if (!initialized) return;
  if (bannerView)
    bannerView->show();
  else
    RequestBanner();
}

// Also works while a banner is loading: the stored Hide makes HandleOnAdLoaded hide it on arrival.
void MobAdsNetwork::HideBanner() {
  statusOfBanner = BannerStatus::Hide;
  if (initialized && bannerView) bannerView->hide();
}

void MobAdsNetwork::HandleOnAdLoaded() {
  info("HandleAdLoaded event received");
  // Applies the latest Show or Hide, which may have changed since the request. The slot is filled
  // at this point, as on() has checked it, so ShowBanner shows the view and does not request
  // another.
  if (statusOfBanner == BannerStatus::Hide)
    HideBanner();
  else
    ShowBanner();
}

void MobAdsNetwork::HandleOnAdFailedToLoad(AdError error) {
  info("HandleFailedToReceiveAd event received with message: ", error.text());
}

void MobAdsNetwork::RequestCustomBanner() {
  destroyAndClear(customBannerView);
  customBannerView = std::make_shared<BannerView>(CustomBannerID, BannerSize::MediumRectangle, ScreenCorner::BottomLeft);
  customBannerView->loaded.add(on(customBannerView, "HandleOnCustomAdLoaded", &MobAdsNetwork::HandleOnCustomAdLoaded));
  // Shares the standard banner's failure handler, which only logs. The serial check still uses
  // customBannerView, the slot passed to on().
  customBannerView->failedToLoad.add(
      on(customBannerView, "HandleOnCustomAdFailedToLoad", &MobAdsNetwork::HandleOnAdFailedToLoad));
  customBannerView->opened.add(logOn(customBannerView, "HandleOnCustomAdOpened", "HandleAdOpened event received"));
  customBannerView->closed.add(logOn(customBannerView, "HandleOnCustomAdClosed", "HandleAdClosed event received"));
  customBannerView->load(CreateAdRequest());
}

void MobAdsNetwork::ShowCustomBanner() {
  statusOfCustomBanner = BannerStatus::Show;
  if (!initialized) return;
  if (customBannerView)
    customBannerView->show();
  else
    RequestCustomBanner();
}

void MobAdsNetwork::HideCustomBanner() {
  statusOfCustomBanner = BannerStatus::Hide;
  if (initialized && customBannerView) customBannerView->hide();
}

// Follows its own status, so the two banners can be shown and hidden independently.
void MobAdsNetwork::HandleOnCustomAdLoaded() {
  info("HandleAdLoaded event received");
  if (statusOfCustomBanner == BannerStatus::Hide)
    HideCustomBanner();
  else
    ShowCustomBanner();
}

// --- interstitial -----------------------------------------------------------------------

void MobAdsNetwork::LoadInterstitial(int id) {
  // With five identifiers set only the first three are used; with two, both are. This test also
  // ends the hand-back between the two overloads, since with no usable identifier neither would
  // find a valid index.
  std::size_t usable = std::min(InterstitialIds.size(), kInterstitialChoices);
  if (usable == 0) {
    // Without an identifier there is nothing to fall back to (and no end to the fallback).
    info("No interstitial identifiers are set, so no interstitial is loaded");
    return;
  }
  // An index out of range is passed to the overload without arguments, which picks one from the
  // counter. It calls back only with an index below usable, so the exchange ends after one round.
  if (id < 0 || static_cast<std::size_t>(id) >= usable) return LoadInterstitial();
  destroyAndClear(interstitial);
  interstitial = std::make_shared<InterstitialAd>(InterstitialIds[static_cast<std::size_t>(id)]);
  interstitial->loaded.add(on(interstitial, "HandleInterstitialLoaded", &MobAdsNetwork::HandleInterstitialLoaded));
  interstitial->failedToLoad.add(
      on(interstitial, "HandleInterstitialFailedToLoad", &MobAdsNetwork::HandleInterstitialFailedToLoad));
  interstitial->opened.add(logOn(interstitial, "HandleInterstitialOpened", "HandleInterstitialOpened event received"));
  interstitial->closed.add(on(interstitial, "HandleInterstitialClosed", &MobAdsNetwork::HandleInterstitialClosed));
  interstitial->load(CreateAdRequest());
}

// Loads the identifier the fallback has reached. The counter can point past a short list: with two
// identifiers and a counter of 2, the test 2 < 2 fails, the counter returns to 0 and the first
// identifier is loaded.
void MobAdsNetwork::LoadInterstitial() {
  std::size_t usable = std::min(InterstitialIds.size(), kInterstitialChoices);
  if (usable > 0 && interstitialCounter >= 0 && static_cast<std::size_t>(interstitialCounter) < usable)
    return LoadInterstitial(interstitialCounter);
  interstitialCounter = 0;
  LoadInterstitial(0);
}

// Shows only an ad that is ready. Otherwise it requests one for a later call; the ad is not shown
// by itself when it arrives.
void MobAdsNetwork::ShowInterstitial() {
  if (interstitial && interstitial->isLoaded())
    interstitial->show();
  else if (engine::device::hasConnection() && initialized)
    LoadInterstitial();
}

// Acts on whatever the slot holds now, so it has to run before a new ad is stored there.
void MobAdsNetwork::RemoveInterstitialEvents() {
  if (!interstitial) return;
  interstitial->loaded.clear();
  interstitial->failedToLoad.clear();
  interstitial->opened.clear();
  interstitial->closed.clear();
}

void MobAdsNetwork::HandleInterstitialLoaded() {
  info("HandleInterstitialLoaded event received");
  // A fallback identifier worked, so the next load starts again from the first one.
  if (interstitialCounter == 1 || interstitialCounter == 2) interstitialCounter = 0;
}

void MobAdsNetwork::HandleInterstitialFailedToLoad(AdError error) {
  info("HandleInterstitialFailedToLoad event received with message: ", error.text());
  RemoveInterstitialEvents();
  // Steps 0, 1, 2 and back to 0 without loading anything. If the first identifier fails, the
  // counter becomes 1 and the next ShowInterstitial tries the second; if that fails too, the one
  // after tries the third.
  interstitialCounter = interstitialCounter == 0 ? 1 : interstitialCounter == 1 ? 2 : 0;
}

void MobAdsNetwork::HandleInterstitialClosed() {
  info("HandleInterstitialClosed event received");
  // Strips the closed ad first: LoadInterstitial puts a new ad in the slot, and clearing
  // afterwards would remove that ad's handlers.
  RemoveInterstitialEvents();
  LoadInterstitial();
}

// --- rewarded ---------------------------------------------------------------------------

void MobAdsNetwork::CreateAndLoadRewardedAd() {
  // Storing the new ad is what retires the previous one's events: their serial no longer matches
  // the slot, so on() and logOn() drop them.
  rewardedAd = std::make_shared<RewardedAd>(RewardedVideoId);
  rewardedAd->loaded.add(logOn(rewardedAd, "HandleRewardedAdLoaded", "RewardedAdLoaded event received"));
  rewardedAd->opening.add(logOn(rewardedAd, "HandleRewardedAdOpening", "RewardedAdOpening event received"));
  rewardedAd->failedToShow.add(
      on(rewardedAd, "HandleRewardedAdFailedToShow", &MobAdsNetwork::HandleRewardedAdFailedToShow));
  rewardedAd->earned.add(on(rewardedAd, "OnSuccess", &MobAdsNetwork::OnSuccess));
  rewardedAd->closed.add(on(rewardedAd, "HandleRewardedAdClosed", &MobAdsNetwork::HandleRewardedAdClosed));
  rewardedAd->load(CreateAdRequest());
}

void MobAdsNetwork::ShowRewardedAd(Action Success, Action Fail) {
  // The pair is stored before show(), because the outcome arrives later through OnSuccess or
  // HandleRewardedAdFailedToShow, which run these members.
  successAction = std::move(Success);
  failAction = std::move(Fail);
  if (rewardedAd && rewardedAd->isLoaded()) {
    rewardedAd->show();
    return;
  }
  // Taken before the reload below, which fills the slot and would make every call look as if an ad
  // had been there.
  bool hadAd = static_cast<bool>(rewardedAd);
  if (engine::device::hasConnection() && initialized && rewardedAdUsed) CreateAndLoadRewardedAd();
  // With nothing to show, the caller gets its failure at once, even when a new ad has just been
  // requested. The action may itself call ShowRewardedAd again and replace the stored pair.
  failAction.run("the rewarded-ad failure action");
  if (hadAd) info("Rewarded ad is not ready yet");
}

// The overload for scene controls, which pass no actions. When no ad is ready it requests one, and
// the player has to ask again.
void MobAdsNetwork::ShowRewardedAd() {
  if (rewardedAd && rewardedAd->isLoaded()) {
    rewardedAd->show();
    return;
  }
  info("Rewarded ad is not ready yet");
  CreateAndLoadRewardedAd();
}

void MobAdsNetwork::RemoveRewardedEvents() {
  if (!rewardedAd) return;
  rewardedAd->loaded.clear();
  rewardedAd->opening.clear();
  rewardedAd->failedToShow.clear();
  rewardedAd->earned.clear();
  rewardedAd->closed.clear();
}

void MobAdsNetwork::OnSuccess(AdReward) { successAction.run("the rewarded-ad success action"); }

void MobAdsNetwork::HandleRewardedAdFailedToShow(AdError error) {
  // Cleared before the failure action runs, because that action may request another ad; clearing
  // later could strip the handlers of the new one.
  RemoveRewardedEvents();
  failAction.run("the rewarded-ad failure action");
  info("RewardedAdFailedToShow event received with message: ", error.message);
}

void MobAdsNetwork::HandleRewardedAdClosed() {
  // Same order as for the interstitial: strip the closed ad, then let the new one take the slot.
  RemoveRewardedEvents();
  CreateAndLoadRewardedAd();
  info("RewardedAdClosed event received");
}

// --- rewarded interstitial --------------------------------------------------------------

void MobAdsNetwork::CreateAndLoadRewardedInterstitialAd() {
  destroyAndClear(rewardedInterstitialAd);
  // Unlike the other rewarded format, the ad object arrives only once it has loaded. The slot
  // stays empty until then, and the handlers are attached in the callback.
  RewardedInterstitialAd::load(
      RewardedInterstitialId, CreateAdRequest(),
      handOver<std::shared_ptr<RewardedInterstitialAd>, std::optional<AdError>>(
          engine::Ref<engine::Component>(this), "CreateAndLoadRewardedInterstitialAd",
          [this](std::shared_ptr<RewardedInterstitialAd> ad, std::optional<AdError> error) {
            if (error || !ad) {
              info("Rewarded Interstitial Ad Not Loaded");
              return;
            }
            // The slot can be full again here: asking to show while a load is under way starts
            // another, and the later result replaces the earlier one.
            destroyAndClear(rewardedInterstitialAd);
            rewardedInterstitialAd = std::move(ad);
            // A reference to the member, not a copy of the pointer, since on() and logOn() keep
            // its address.
            auto& r = rewardedInterstitialAd;
            r->failedToPresent.add(on(r, "HandleAdFailedToPresent", &MobAdsNetwork::HandleAdFailedToPresent));
            r->presented.add(logOn(r, "HandleAdDidPresent", "Rewarded interstitial ad has presented."));
            r->dismissed.add(on(r, "HandleAdDidDismiss", &MobAdsNetwork::HandleAdDidDismiss));
            // The paid event passes a value that the logging function does not take, so a small
            // wrapper drops it.
            r->paid.add([log = logOn(r, "HandlePaidEvent", "Rewarded interstitial ad has received a paid event.")](
                            AdValue) { log(); });
          }));
}

void MobAdsNetwork::ShowRewardedInterstitialAd() {
  // A filled slot means a loaded ad, so no isLoaded test is needed. The reward callback is passed
  // to show() itself rather than attached as an event.
  if (rewardedInterstitialAd) {
    rewardedInterstitialAd->show(
        handOver<AdReward>(engine::Ref<engine::Component>(this), "ShowRewardedInterstitialAd",
                           [](AdReward) { info("Reward Interstitial"); }));
    return;
  }
  info("Rewarded Interstitial ad is not ready yet");
  CreateAndLoadRewardedInterstitialAd();
}

void MobAdsNetwork::HandleAdFailedToPresent(AdError) {
  // Needs no null test: on() calls this only while the slot holds the ad that raised the event.
  auto& r = rewardedInterstitialAd;
  r->failedToPresent.clear();
  r->presented.clear();
  r->dismissed.clear();
  r->paid.clear();
  info("Rewarded interstitial ad has failed to present.");
}

void MobAdsNetwork::HandleAdDidDismiss() {
  auto& r = rewardedInterstitialAd;
  r->failedToPresent.clear();
  r->presented.clear();
  r->dismissed.clear();
  r->paid.clear();
  // Empties the slot that r refers to, so r must not be dereferenced after this call.
  CreateAndLoadRewardedInterstitialAd();
  info("Rewarded interstitial ad has dismissed presentation.");
}

// --- app-open ---------------------------------------------------------------------------

void MobAdsNetwork::LoadAppOpenAd() {
  destroyAndClear(OpenAppAd);
  // Loads in the same way as the rewarded interstitial: the slot is empty until the callback
  // stores a finished ad, and only then are handlers attached and the age counted.
  AppOpenAd::load(
      AppOpenId, ScreenOrientation::Portrait, CreateAdRequest(),
      handOver<std::shared_ptr<AppOpenAd>, std::optional<AdError>>(
          engine::Ref<engine::Component>(this), "LoadAppOpenAd",
          [this](std::shared_ptr<AppOpenAd> ad, std::optional<AdError> error) {
            if (!ad || error) {
              info("Failed to load the ad. (reason: ", error ? error->message : std::string("no ad"), ")");
              return;
            }
            // Another load may have finished first; its ad is destroyed before this one takes the
            // slot.
            destroyAndClear(OpenAppAd);
            OpenAppAd = std::move(ad);
            auto& a = OpenAppAd;
            // These handlers are lambdas rather than member functions, so they cannot go through
            // on() and repeat its serial check themselves.
            a->dismissed.add(handOver(engine::Ref<engine::Component>(this), "HandleAppOpenDismissed",
                                      [this, serial = a->serial()] {
                                        if (!OpenAppAd || OpenAppAd->serial() != serial) return;
                                        info("Closed app open ad");
                                        // ShowAppOpenAd refuses while the flag is set, so it has
                                        // to drop before the next ad can be shown.
                                        isShowingAd = false;
                                        LoadAppOpenAd();
                                      }));
            a->failedToPresent.add(handOver<AdError>(engine::Ref<engine::Component>(this),
                                                     "HandleAppOpenFailedToPresent", [this, serial = a->serial()](AdError e) {
                                                       if (!OpenAppAd || OpenAppAd->serial() != serial) return;
                                                       info("Failed to present the ad (reason: ", e.message, ")");
                                                     }));
            a->presented.add(handOver(engine::Ref<engine::Component>(this), "HandleAppOpenPresented",
                                      [this, serial = a->serial()] {
                                        if (!OpenAppAd || OpenAppAd->serial() != serial) return;
                                        info("Displayed app open ad");
                                        isShowingAd = true;
                                      }));
            a->impression.add(logOn(a, "HandleAppOpenImpression", "Recorded ad impression"));
            // Starts the four-hour lifetime at the moment the ad is stored, not when it was
            // requested.
            loadTime = UtcClock::now();
          }));
}

bool MobAdsNetwork::IsAdAvailable() const {
  // An empty slot is never available, whatever loadTime says. An ad aged exactly four hours
  // already counts as expired.
  return OpenAppAd && UtcClock::now() - loadTime < kAppOpenLifetime;
}

void MobAdsNetwork::ShowAppOpenAd() {
  // The second test keeps a repeated call from presenting the ad again while it is on screen.
  if (!IsAdAvailable() || isShowingAd) return;
  OpenAppAd->show();
}

// --- native -----------------------------------------------------------------------------

void MobAdsNetwork::RequestNativeAd() {
  destroyAndClear(nativeAdLoader);
  nativeAdLoader = std::make_shared<NativeAdLoader>(NativeId);
  nativeAdLoader->loaded.add(on(nativeAdLoader, "HandleNativeAdLoaded", &MobAdsNetwork::HandleNativeAdLoaded));
  nativeAdLoader->failedToLoad.add(
      on(nativeAdLoader, "HandleNativeAdFailedToLoad", &MobAdsNetwork::HandleNativeAdFailedToLoad));
  nativeAdLoader->load(CreateAdRequest());
}

void MobAdsNetwork::HandleNativeAdLoaded(NativeAdContent) {
  info("Native ad loaded.");
  // Only raises the flag; onUpdate activates the panel on its next run.
  nativeAdLoaded = true;
}

void MobAdsNetwork::HandleNativeAdFailedToLoad(AdError error) {
  info("Native ad failed to load: ", error.text());
  if (engine::device::hasConnection() && initialized) RequestNativeAd();
}

// Switches the canvas, independently of adNativePanel, which onUpdate activates when an ad
// arrives. An unset canvas is ignored.
void MobAdsNetwork::ShowNativeAd() {
  if (nativeAdCanvas) nativeAdCanvas->setEnabled(true);
}

void MobAdsNetwork::HideNativeAd() {
  if (nativeAdCanvas) nativeAdCanvas->setEnabled(false);
}

// --- rating -----------------------------------------------------------------------------

void MobAdsNetwork::RateUs() { engine::device::LinkOpener::open("market://details?id=" + PackageName); }

// The manager is looked up after the wait, not when the routine is created, so the one present at
// that moment is used. If no interstitial is ready by then, the call requests one instead of
// showing it.
engine::Routine showInterstitialAfter(double seconds) {
  co_await engine::realSeconds(seconds);
  MobAdsNetwork::instance->ShowInterstitial();
}

// Exposes the settings and operations by name. Both banner statuses share one name table, and the
// cast on ShowRewardedAd selects the overload without arguments, since the name alone would be
// ambiguous. interstitialCounter is listed too, but onStart sets it to 0.
void MobAdsNetwork::describe(engine::TypeBuilder<MobAdsNetwork>& t) {
  const std::vector<std::pair<std::string, BannerStatus>> status{{"Show", BannerStatus::Show},
                                                                 {"Hide", BannerStatus::Hide}};
  t.field("statusOfBanner", &MobAdsNetwork::statusOfBanner, status)
      .field("statusOfCustomBanner", &MobAdsNetwork::statusOfCustomBanner, status)
      .field("nativeAdCanvas", &MobAdsNetwork::nativeAdCanvas)
      .field("BannerID", &MobAdsNetwork::BannerID)
      .field("CustomBannerID", &MobAdsNetwork::CustomBannerID)
      .field("RewardedVideoId", &MobAdsNetwork::RewardedVideoId)
      .field("RewardedInterstitialId", &MobAdsNetwork::RewardedInterstitialId)
      .field("AppOpenId", &MobAdsNetwork::AppOpenId)
      .field("NativeId", &MobAdsNetwork::NativeId)
      .field("PackageName", &MobAdsNetwork::PackageName)
      .field("InterstitialIds", &MobAdsNetwork::InterstitialIds)
      .field("bannerUsed", &MobAdsNetwork::bannerUsed)
      .field("customBannerUsed", &MobAdsNetwork::customBannerUsed)
      .field("intersitialUsed", &MobAdsNetwork::intersitialUsed)
      .field("rewardedAdUsed", &MobAdsNetwork::rewardedAdUsed)
      .field("rewardedInterstitialUsed", &MobAdsNetwork::rewardedInterstitialUsed)
      .field("appOpenAdUsed", &MobAdsNetwork::appOpenAdUsed)
      .field("nativeAdUsed", &MobAdsNetwork::nativeAdUsed)
      .field("adNativePanel", &MobAdsNetwork::adNativePanel)
      .field("interstitialCounter", &MobAdsNetwork::interstitialCounter)
      .field("initialized", &MobAdsNetwork::initialized)
      .method("InitializeAds", &MobAdsNetwork::InitializeAds)
      .method("ShowBanner", &MobAdsNetwork::ShowBanner)
      .method("HideBanner", &MobAdsNetwork::HideBanner)
      .method("ShowCustomBanner", &MobAdsNetwork::ShowCustomBanner)
      .method("HideCustomBanner", &MobAdsNetwork::HideCustomBanner)
      .method("ShowInterstitial", &MobAdsNetwork::ShowInterstitial)
      .method("ShowRewardedAd", static_cast<void (MobAdsNetwork::*)()>(&MobAdsNetwork::ShowRewardedAd))
      .method("ShowRewardedInterstitialAd", &MobAdsNetwork::ShowRewardedInterstitialAd)
      .method("ShowAppOpenAd", &MobAdsNetwork::ShowAppOpenAd)
      .method("ShowNativeAd", &MobAdsNetwork::ShowNativeAd)
      .method("HideNativeAd", &MobAdsNetwork::HideNativeAd)
      .method("RateUs", &MobAdsNetwork::RateUs);
}

}  // namespace game
