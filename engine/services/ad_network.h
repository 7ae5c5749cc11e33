// The advertising stand-in: a simulated ad network that fills, fails, is slow and answers
// from its own thread, as its settings (ad_settings.h) say per ad-unit identifier.
//
// Threads. Requests are made on the main thread. The network's worker thread decides them
// (fill and latency, drawn from the seed in request order) and raises every event of the
// ad handles below on that worker thread, as a phone's ad service does: a handler must
// not touch the engine or the game, and hands its work to the frame loop with handOver()
// (or engine::post). The worker runs while the frame loop waits for it at the end of each
// frame (after the late update), so a run with the same seed and inputs sees the same
// events in the same frames, and what a handler posts runs in the next frame.
//
// Surfaces. A full-screen ad (interstitial, rewarded, rewarded interstitial, app-open) is
// an overlay canvas above everything that takes every pointer event, with a close control
// and, for the rewarded kinds, the seconds left to watch. Only one is up at a time.
// Banners are widgets at their screen corner, shown once loaded until hidden. Native ads
// have no surface of their own: the game shows its own panel when one has loaded.
//
// Reachability: a load made while the device has no connection fails ("No network
// connection"). Handles are main-thread objects; destroying one takes its surface off the
// screen and no event of it is raised from then on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/post.h"
#include "engine/core/system.h"
#include "engine/services/ad_settings.h"

namespace engine::services {

enum class AdFormat { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen, Native };
// "banner", "interstitial", "rewarded", "rewardedInterstitial", "appOpen", "native".
std::string_view adFormatName(AdFormat format);

enum class BannerSize { Standard, MediumRectangle };  // 320 x 50 and 300 x 250 pixels
enum class ScreenCorner { TopLeft, TopRight, BottomLeft, BottomRight };
enum class ScreenOrientation { Portrait, Landscape };

// A request for an ad; the game sends plain ones.
struct AdRequest {
  std::vector<std::string> keywords;
};

struct AdError {
  enum Code { Internal = 0, InvalidRequest = 1, Network = 2, NoFill = 3 };
  int code = Internal;
  std::string message;
  // The failure report as text: "code 3: No fill".
  std::string text() const;
};

struct AdReward {
  std::string type = "reward";
  int amount = 1;
};

// A paid event's value, in millionths of the currency.
struct AdValue {
  std::string currencyCode = "USD";
  std::int64_t micros = 0;
};

struct NativeAdContent {
  std::string headline;
  std::string body;
};

namespace detail {
class AdCore;
enum class AdSignal { Loaded, FailedToLoad, Opened, FailedToShow, Impression, Earned, Paid, Closed };
struct AdNotice {
  AdSignal signal = AdSignal::Loaded;
  AdError error;
  AdReward reward;
  AdValue value;
};
// Writes the error line of a handler that threw on the worker thread.
void reportHandlerError(std::string_view event, std::exception_ptr error);
}  // namespace detail

// The handlers of one ad event. They are called on the network's worker thread; one that
// throws is reported in the log and the rest still run.
template <class... Args>
class AdEvent {
 public:
  void add(std::function<void(Args...)> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
  }
  // Detaches every handler.
  void clear() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return handlers_.empty();
  }
  // Worker thread.
  void raise(std::string_view event, Args... args) const {
    std::vector<std::function<void(Args...)>> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = handlers_;
    }
    for (auto& h : handlers) {
      try {
        h(args...);
      } catch (...) {
        detail::reportHandlerError(event, std::current_exception());
      }
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void(Args...)>> handlers_;
};

// A handler for an ad event that hands `fn` to the main thread: raised on the worker, it
// posts the call, which runs in the next frame inside the engine's error containment as
// `owner`'s `hook` ("Ads [MobAdsNetwork] HandleInterstitialClosed: ..."), and not at all
// once `owner` is gone. Give the event's argument types: handOver<AdError>(...).
template <class... Args, class F>
std::function<void(Args...)> handOver(Ref<Component> owner, std::string hook, F fn) {
  struct Target {
    Ref<Component> owner;
    std::string hook;
    F fn;
  };
  // Made here, on the main thread; the worker only copies the pointer, and the last copy
  // is let go on the main thread, with the posted call.
  auto target = std::make_shared<const Target>(Target{std::move(owner), std::move(hook), std::move(fn)});
  return [target](Args... args) {
    engine::post(target->hook, [target, args...]() mutable {
      Component* c = target->owner.get();
      if (!c) return;
      Engine::current().guard(c, target->hook, [&] { target->fn(args...); });
    });
  };
}

// Base of the ad handles. Made on the main thread, with an engine running.
class AdHandle {
 public:
  virtual ~AdHandle();
  AdHandle(const AdHandle&) = delete;
  AdHandle& operator=(const AdHandle&) = delete;

  AdFormat format() const { return format_; }
  const std::string& unitId() const { return unitId_; }
  std::uint64_t serial() const { return serial_; }
  // Ends the ad: its surface leaves the screen and none of its events is raised from now
  // on. The handle's other operations then do nothing.
  void destroy();
  bool destroyed() const { return destroyed_; }

 protected:
  AdHandle(AdFormat format, std::string unitId);
  void requestLoad(const AdRequest& request);
  bool loadedNow() const;
  void requestShow();
  void requestHide();  // banners
  using LoadDone = std::function<void(std::shared_ptr<AdHandle>, std::optional<AdError>)>;
  // For loads that hand a new handle to a callback: the network keeps `self` alive until then.
  void holdUntilLoaded(std::shared_ptr<AdHandle> self, LoadDone done);

 private:
  friend class detail::AdCore;
  // Worker thread.
  virtual void notify(const detail::AdNotice& notice) = 0;

  AdFormat format_;
  std::string unitId_;
  std::uint64_t serial_ = 0;
  bool destroyed_ = false;
  std::weak_ptr<detail::AdCore> core_;
};

class BannerView final : public AdHandle {
 public:
  BannerView(std::string unitId, BannerSize size, ScreenCorner corner);
  AdEvent<> loaded;
  AdEvent<AdError> failedToLoad;
  AdEvent<> opened;  // the player pressed the banner
  AdEvent<> closed;  // and came back
  void load(const AdRequest& request) { requestLoad(request); }
  void show();
  void hide();
  BannerSize size() const { return size_; }
  ScreenCorner corner() const { return corner_; }

 private:
  void notify(const detail::AdNotice& n) override;
  BannerSize size_;
  ScreenCorner corner_;
};

class InterstitialAd final : public AdHandle {
 public:
  explicit InterstitialAd(std::string unitId) : AdHandle(AdFormat::Interstitial, std::move(unitId)) {}
  AdEvent<> loaded;
  AdEvent<AdError> failedToLoad;
  AdEvent<> opened;
  AdEvent<> closed;
  void load(const AdRequest& request) { requestLoad(request); }
  bool isLoaded() const { return loadedNow(); }
  void show() { requestShow(); }

 private:
  void notify(const detail::AdNotice& n) override;
};

class RewardedAd final : public AdHandle {
 public:
  explicit RewardedAd(std::string unitId) : AdHandle(AdFormat::Rewarded, std::move(unitId)) {}
  AdEvent<> loaded;
  AdEvent<AdError> failedToLoad;
  AdEvent<> opening;
  AdEvent<AdError> failedToShow;
  AdEvent<AdReward> earned;
  AdEvent<> closed;
  void load(const AdRequest& request) { requestLoad(request); }
  bool isLoaded() const { return loadedNow(); }
  void show() { requestShow(); }

 private:
  void notify(const detail::AdNotice& n) override;
};

class RewardedInterstitialAd final : public AdHandle {
 public:
  // Called on the worker thread with the ad, or with nothing and the error.
  using LoadCallback = std::function<void(std::shared_ptr<RewardedInterstitialAd>, std::optional<AdError>)>;
  static void load(std::string unitId, const AdRequest& request, LoadCallback done);

  AdEvent<AdError> failedToPresent;
  AdEvent<> presented;
  AdEvent<> dismissed;
  AdEvent<AdValue> paid;
  // `onReward` is called on the worker thread once the player has earned the reward.
  void show(std::function<void(AdReward)> onReward);

  explicit RewardedInterstitialAd(std::string unitId)
      : AdHandle(AdFormat::RewardedInterstitial, std::move(unitId)) {}

 private:
  void notify(const detail::AdNotice& n) override;
  std::function<void(AdReward)> onReward_;  // set on the main thread before the show request
};

class AppOpenAd final : public AdHandle {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)>;
  static void load(std::string unitId, ScreenOrientation orientation, const AdRequest& request,
                   LoadCallback done);

  AdEvent<> dismissed;
  AdEvent<AdError> failedToPresent;
  AdEvent<> presented;
  AdEvent<> impression;
  AdEvent<AdValue> paid;
  void show() { requestShow(); }
  ScreenOrientation orientation() const { return orientation_; }

  AppOpenAd(std::string unitId, ScreenOrientation orientation)
      : AdHandle(AdFormat::AppOpen, std::move(unitId)), orientation_(orientation) {}

 private:
  void notify(const detail::AdNotice& n) override;
  ScreenOrientation orientation_;
};

class NativeAdLoader final : public AdHandle {
 public:
  explicit NativeAdLoader(std::string unitId) : AdHandle(AdFormat::Native, std::move(unitId)) {}
  AdEvent<NativeAdContent> loaded;
  AdEvent<AdError> failedToLoad;
  void load(const AdRequest& request) { requestLoad(request); }

 private:
  void notify(const detail::AdNotice& n) override;
};

// One shown full-screen ad or banner, for scripts and tests.
struct ShownAd {
  AdFormat format;
  std::string unitId;
  // "interstitial test/interstitial-1".
  std::string summary() const;
};

// The network of one engine: engine.system<AdNetwork>().
class AdNetwork final : public System {
 public:
  AdNetwork();
  ~AdNetwork() override;

  // Settings and seed; before the first request (a run's start-up, a test's set-up).
  // Without it the network fills every ad after half a second, with seed 1.
  void configure(AdSettings settings, std::uint64_t seed);
  const AdSettings& settings() const;
  // Changes a unit's fill from the next load on (scripts, the developer panel).
  void setFill(const std::string& unitId, double fill);

  // Starts the network; `ready` is called on the worker thread when it is ready.
  void start(std::function<void()> ready);
  bool startRequested() const;
  // The option that pauses the app while a full-screen ad is up. Phones honour it; the
  // stand-in keeps it for the developer panel and leaves the frame loop running.
  void setPausesAppDuringFullScreenAds(bool pause);
  bool pausesAppDuringFullScreenAds() const;

  // The full-screen ad that is up, if any.
  std::optional<ShownAd> showing() const;
  // What the player does to it: the close control, or watching to the end so the reward
  // is earned now. False when no full-screen ad is up (or, for earn, it is not rewarded or
  // already earned).
  bool closeShowing();
  bool earnShowing();
  // Every ad shown so far, in order (banners the first time they come on screen).
  const std::vector<ShownAd>& shown() const;

  void afterLateUpdate() override;

 private:
  friend class AdHandle;
  std::shared_ptr<detail::AdCore> core_;
};

}  // namespace engine::services
