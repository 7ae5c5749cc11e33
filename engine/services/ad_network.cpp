/*
 * Simulates an ad network: ad handles ask a shared core to load, show and close, and the core
 * draws the outcomes from a seeded generator and raises the events. Requests are queued as
 * commands stamped with the engine's time; at the end of a frame tick() hands them to a worker
 * thread and waits until it has caught up. The worker turns commands into timers, fires those that
 * are due and calls the handlers itself. That wait is what lets both threads use the ads without a
 * lock. Changes to on-screen objects that follow an event go back to the main thread as posted
 * steps.
 */
#include "engine/services/ad_network.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "engine/core/detail/kept_threads.h"
#include "engine/core/game_object.h"
#include "engine/device/reachability.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"

namespace engine::services {

std::string_view adFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
    case AdFormat::RewardedInterstitial: return "rewardedInterstitial";
    case AdFormat::AppOpen: return "appOpen";
    case AdFormat::Native: return "native";
  }
  return "ad";
}

std::string AdError::text() const { return "code " + std::to_string(code) + ": " + message; }

std::string ShownAd::summary() const { return std::string(adFormatName(format)) + " " + unitId; }

namespace detail {

// Logs what a handler threw, so that it goes no further and the worker carries on with its other
// timers. error must hold an exception, since rethrowing an empty pointer is undefined.
void reportHandlerError(std::string_view event, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log::error("ad network ", event, " handler: ", e.what());
  } catch (...) {
    log::error("ad network ", event, " handler: unknown exception");
  }
}

namespace {

// The overlay sorts above the banners, so a full-screen ad covers a banner that is still up.
constexpr int kOverlaySortOrder = 30000;
constexpr int kBannerSortOrder = 29000;
// Slack, in seconds, for comparing clock times. A timer due at 1.0 fires when the clock reads
// 0.9999999995, because 1.0 is not above that reading plus 1e-9; without the slack it would wait
// for another frame.
constexpr double kTimeEpsilon = 1e-9;
constexpr std::uint64_t kDefaultSeed = 1;
const Color kBackdrop{0.06f, 0.06f, 0.09f, 1};
const Color kBannerColour{0.95f, 0.9f, 0.55f, 1};

bool isRewarded(AdFormat f) { return f == AdFormat::Rewarded || f == AdFormat::RewardedInterstitial; }
bool paysOnShow(AdFormat f) { return f == AdFormat::RewardedInterstitial || f == AdFormat::AppOpen; }

std::string eventName(const std::string& unit, AdFormat format, AdSignal s) {
  // Indexed by the signal's numeric value, so the entries have to stay in the order of AdSignal,
  // and a new signal needs its name at the matching place.
  static const char* names[] = {"loaded", "failed to load", "opened", "failed to show",
                                "impression", "reward earned", "paid", "closed"};
  return std::string(adFormatName(format)) + " \"" + unit + "\" " + names[static_cast<int>(s)];
}

enum class Cmd { Start, Load, Show, ShowFailed, Close, Earn, Forget, SetFill, Click };

// Which fields count depends on the kind: text is the unit for SetFill and the reason for
// ShowFailed, number is the fill, and online is read for Load alone. An id of 0 belongs to no ad.
struct Command {
  Cmd kind;
  std::uint64_t id = 0;
  double at = 0;  // the engine's real time when it was sent
  std::string text;
  double number = 0;
  bool online = true;
};

// load() enters Loading from any state but Showing, and the result leads to Loaded or back to
// Idle. A full-screen ad then goes through Showing to Used and has to be loaded again. Banners
// stay out of Showing and Used: they remain Loaded while on screen.
enum class AdState { Idle, Loading, Loaded, Showing, Used };

// Headless frames (the engine's own clock) follow each other within microseconds, so the
// frame loop and the worker pass the turn faster by watching for it a little before they
// sleep than by waking from sleep, which takes tens of microseconds on some machines.
// Frames on the wall clock come milliseconds apart: there both sleep at once, as watching
// would only burn the time.
constexpr std::chrono::microseconds kLoopWatch{50};      // the frame loop, for the worker's reply
constexpr std::chrono::microseconds kWorkerWatch{1000};  // the worker, for the next hand-over

// Tells the processor that this is a waiting loop, which leaves more of a shared core to its other
// hardware thread. On other architectures it does nothing.
void easeProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Watches for `done` for up to `limit`; whether it came.
template <class Done>
bool watchFor(std::chrono::microseconds limit, Done done) {
  // Measured on the steady clock, because the wall clock can be set back, which would stretch the
  // wait.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The clock is read between rounds of looks: a read costs more than a look.
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
      easeProcessor();
    }
    // One last look once the limit has passed, so a result that came during the yield or the clock
    // read still counts.
    if (std::chrono::steady_clock::now() >= until) return done();
    // A thread that shares this processor, such as the other side woken onto it, runs first.
    std::this_thread::yield();
  }
}

// The networks' workers' threads, kept for the next network once its own has stopped: a
// replay starts a network for every run, and starting a thread costs more than all of a
// run's hand-overs.
engine::detail::KeptThreads& workerThreads() {
  static engine::detail::KeptThreads threads;
  return threads;
}

}  // namespace

// Holds the ads, the command queue and the timers. The mutex guards the hand-over between the
// threads, while ads_ relies on their taking turns: the main thread uses it between ticks and the
// worker while tick() waits. Code that touches ads_ outside its turn breaks this. A handler that
// calls back into the core does so on the worker, during the worker's turn.
class AdCore : public std::enable_shared_from_this<AdCore> {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<AdHandle>, std::optional<AdError>)>;

  // One ad. The main thread changes it between ticks, the worker during them.
  struct Ad {
    // Not owned. The handle's destructor leads to forget(), which removes this entry, so the
    // pointer does not outlast the handle.
    AdHandle* handle = nullptr;
    AdFormat format = AdFormat::Banner;
    std::string unit;
    AdState state = AdState::Idle;
    // Set by the worker when the reward fires and cleared by the next show(); a request to earn it
    // again during the same showing is dropped.
    bool earned = false;
    // Loads that hand over a new handle: the handle, kept until the callback has it.
    std::shared_ptr<AdHandle> pending;
    LoadCallback onLoad;
    // Main thread only.
    Ref<GameObject> surface;
    // Starts out true, so a banner appears as soon as it has loaded unless it was hidden first.
    bool wantVisible = true;
    bool everOnScreen = false;
    // closing and earnAsked record that the command is already on its way, so pressing Close twice
    // before the event comes back sends one command.
    bool closing = false;
    bool earnAsked = false;
    double shownAt = 0;
  };

  ~AdCore() { stopWorker(); }

  // --- main thread -----------------------------------------------------------------------

  void configure(AdSettings s, std::uint64_t seed) {
    // The worker copies the settings and the seed when it starts, so a change made here later
    // would not reach it.
    if (worker_.valid())
      throw std::logic_error("the ad network is configured before its first request, not after");
    settings_ = std::move(s);
    seed_ = seed;
  }
  const AdSettings& settings() const { return settings_; }

  void setFill(const std::string& unit, double fill) {
    // A unit without settings of its own starts from a copy of the defaults, and only its fill
    // changes. The clamp turns 1.4 into 1 and -0.2 into 0.
    auto [it, added] = settings_.units.try_emplace(unit, settings_.defaults);
    it->second.fill = std::clamp(fill, 0.0, 1.0);
    // The worker reads its own copy of the settings, so the new fill travels to it as a command,
    // in line with the loads that are sent after it.
    send({Cmd::SetFill, 0, now(), unit, it->second.fill});
  }

  void start(std::function<void()> ready) {
    startRequested_ = true;
    // Stored before the command is sent, since the worker calls it without taking the mutex.
    readyCallback_ = std::move(ready);
    send({Cmd::Start, 0, now()});
  }
  bool startRequested() const { return startRequested_; }
  bool pauseOption = false;

  // Called from the handle's base constructor, when a banner's size and corner are not set yet, so
  // nothing beyond format and unit may be read here. Serials start at 1 and are not reused, which
  // leaves 0 free for the start callback.
  std::uint64_t add(AdHandle& handle) {
    std::uint64_t id = nextSerial_++;
    Ad& ad = ads_[id];
    ad.handle = &handle;
    ad.format = handle.format();
    ad.unit = handle.unitId();
    return id;
  }
  // The network holds the handle until the load's callback has had it.
  void holdUntilLoaded(std::uint64_t id, std::shared_ptr<AdHandle> handle, LoadCallback done) {
    if (Ad* ad = find(id)) {
      ad->pending = std::move(handle);
      ad->onLoad = std::move(done);
    }
  }

  void load(std::uint64_t id) {
    Ad* ad = find(id);
    if (!ad) return;
    if (ad->state == AdState::Showing) {
      log::error("ad network: ", adFormatName(ad->format), " \"", ad->unit, "\" is on screen; it loads again once closed");
      return;
    }
    // The earlier result is given up at once: loaded() turns false, and a banner leaves the screen
    // until the new load succeeds.
    ad->state = AdState::Loading;
    refreshSurface(id, *ad);
    // The connection is sampled at the request, so losing or regaining it while the load is under
    // way does not change the result.
    send({Cmd::Load, id, now(), {}, 0, device::hasConnection()});
  }

  bool loaded(std::uint64_t id) const {
    auto it = ads_.find(id);
    return it != ads_.end() && it->second.state == AdState::Loaded;
  }

  void show(std::uint64_t id) {
    Ad* ad = find(id);
    if (!ad) return;
    // For a banner show() only records the wish. If its load is still running, refreshSurface puts
    // it up once Loaded has come.
    if (ad->format == AdFormat::Banner) {
      ad->wantVisible = true;
      refreshSurface(id, *ad);
      return;
    }
    // The first reason that applies is used, and an empty string means the ad can be shown. The
    // configured showFailure comes last, so it does not mask a missing load or an ad already on
    // screen.
    std::string failure;
    if (ad->state != AdState::Loaded)
      failure = "The ad is not loaded";
    else if (showing_)
      failure = "Another ad is already showing";
    else
      failure = settings_.unit(ad->unit).showFailure;
    if (!failure.empty()) {
      log::info("ad network: ", adFormatName(ad->format), " \"", ad->unit, "\" cannot be shown: ", failure);
      // The failure goes through the worker like other events, so the handler hears of it from a
      // later hand-over and not from inside show().
      send({Cmd::ShowFailed, id, now(), failure});
      // A loaded ad is used up by the failed attempt, whatever the reason, and needs another load.
      if (ad->state == AdState::Loaded) ad->state = AdState::Idle;
      return;
    }
    ad->state = AdState::Showing;
    ad->shownAt = now();
    ad->closing = ad->earnAsked = false;
    ad->earned = false;
    // Set, like shownAt, before makeOverlay, which ends by calling updateCountdown and finds the
    // ad through showing_.
    showing_ = id;
    shown_.push_back({ad->format, ad->unit});
    makeOverlay(*ad);
    send({Cmd::Show, id, now()});
  }

  void hideBanner(std::uint64_t id) {
    if (Ad* ad = find(id)) {
      ad->wantVisible = false;
      refreshSurface(id, *ad);
    }
  }

  void forget(std::uint64_t id) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    if (GameObject* s = it->second.surface.get()) engine::destroy(*s);
    // An ad destroyed on screen gives up its slot. Otherwise later ads would be refused, and
    // showing() would look for an entry that is gone.
    if (showing_ == id) showing_.reset();
    // A handle that never reached its load callback goes with it, here on the main thread.
    std::shared_ptr<AdHandle> pending = std::move(it->second.pending);
    ads_.erase(it);
    // Makes the worker drop the timers left for this id. One that fires before then finds no entry
    // and does nothing.
    send({Cmd::Forget, id, now()});
  }

  std::optional<ShownAd> showing() const {
    if (!showing_) return std::nullopt;
    const Ad& ad = ads_.at(*showing_);
    return ShownAd{ad.format, ad.unit};
  }

  // Returns whether the request was taken. The overlay stays up until the Closed event has come
  // back through afterEvent.
  bool closeShowing() {
    Ad* ad = showing_ ? find(*showing_) : nullptr;
    if (!ad || ad->closing) return false;
    ad->closing = true;
    send({Cmd::Close, *showing_, now()});
    return true;
  }

  // Asks for the reward without waiting out the watch time. Refused when nothing is showing, for
  // formats without a reward, once closing has begun, and when already asked.
  bool earnShowing() {
    Ad* ad = showing_ ? find(*showing_) : nullptr;
    if (!ad || ad->closing || !isRewarded(ad->format) || ad->earnAsked) return false;
    ad->earnAsked = true;
    send({Cmd::Earn, *showing_, now()});
    return true;
  }

  const std::vector<ShownAd>& shown() const { return shown_; }

  // The end of the frame: the surfaces follow the clock, then the worker catches up.
  void tick() {
    // These two come before the early return below, because they follow the clock and the
    // on-screen objects, which change in frames without commands too.
    updateCountdown();
    noteBannersOnScreen();
    double t = now();
    // Most frames give the worker nothing to do: that is known without the lock.
    if (!commandsWaiting_.load(std::memory_order_acquire) &&
        !(nextDue_.load(std::memory_order_acquire) <= t + kTimeEpsilon))
      return;
    Engine* engine = Engine::currentOrNull();
    const bool quickFrames = engine && !engine->config().useWallClock;
    std::unique_lock lock(mutex_);
    if (!worker_.valid()) {
      // The worker starts on the first tick that has work for it. Its generator and its copy of
      // the settings are filled in before the thread can run, and commands sent earlier have
      // waited in the queue.
      rng_.seed(seed_);
      workerSettings_ = settings_;
      worker_ = workerThreads().runTracked([this] { work(); });
    }
    // The worker judges the timers of a whole pass against this one reading.
    clock_ = t;
    quickFrames_ = quickFrames;
    // Hand-overs are numbered, and the wait below is for this very number, so the reply to an
    // earlier tick cannot be taken for this one.
    const std::uint64_t tick = tickGen_.load(std::memory_order_relaxed) + 1;
    tickGen_.store(tick, std::memory_order_release);
    lock.unlock();
    // Notified after the unlock, so the worker does not wake only to wait for the mutex.
    wake_.notify_one();
    auto caughtUp = [&] { return doneGen_.load(std::memory_order_acquire) == tick; };
    if (quickFrames && watchFor(kLoopWatch, caughtUp)) return;
    // Taken again to sleep on done_. The wait lets go of the mutex while it sleeps, which the
    // worker needs in order to publish its result.
    lock.lock();
    done_.wait(lock, caughtUp);
  }

  // Main-thread steps the worker posts: the surfaces follow the ad's events.
  void afterEvent(std::uint64_t id, AdSignal signal) {
    // The step runs later than the event, so the ad may have been destroyed in between.
    Ad* ad = find(id);
    if (!ad) return;
    switch (signal) {
      case AdSignal::Loaded:
        // Goes by the state as it is now, so a banner that was hidden or asked to load again since
        // the event stays off the screen.
        refreshSurface(id, *ad);
        break;
      case AdSignal::Earned:
        if (GameObject* s = ad->surface.get())
          if (GameObject* c = s->find("Countdown")) c->getComponent<ui::Text>()->text = "Reward earned";
        break;
      case AdSignal::Closed:
        // A banner stays up after the player comes back from it.
        if (ad->format == AdFormat::Banner) break;
        if (GameObject* s = ad->surface.get()) engine::destroy(*s);
        // The slot is freed here and not when the event fires, so another full-screen ad is
        // refused until this step has run.
        if (showing_ == id) showing_.reset();
        break;
      default:
        break;
    }
  }

  void stopWorker() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, so the worker cannot find it unset and then fall asleep just after
      // the notification went out.
      stop_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    // Blocks until work() has returned. If no tick ever started the worker there is nothing to
    // wait for, and a second call returns at once.
    if (worker_.valid()) worker_.wait();
  }

 private:
  // Gives 0 when there is no current engine, so a command can still be stamped then.
  static double now() {
    Engine* e = Engine::currentOrNull();
    return e ? e->time().realtime() : 0.0;
  }

  Ad* find(std::uint64_t id) {
    auto it = ads_.find(id);
    return it == ads_.end() ? nullptr : &it->second;
  }

  void send(Command c) {
    std::lock_guard lock(mutex_);
    // The flag goes up after the push and under the same mutex, so the tick that sees it finds the
    // command in the queue.
    commands_.push_back(std::move(c));
    commandsWaiting_.store(true, std::memory_order_release);
  }

  // --- surfaces (main thread) -------------------------------------------------------------

  static GameObject& child(GameObject& parent, std::string name, Vec2 anchor, Vec2 pivot, Vec2 position,
                           Vec2 size) {
    GameObject& o = engine::createObject(std::move(name), &parent);
    auto& rect = o.addComponent<ui::Rect>();
    rect.setAnchor(anchor);
    rect.pivot = pivot;
    rect.position = position;
    rect.size = size;
    return o;
  }
  static ui::Text& label(GameObject& o, std::string text, int fontSize) {
    auto& t = o.addComponent<ui::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    return t;
  }

  GameObject& surfaceRoot(std::string name, int sortOrder) {
    GameObject& root = engine::createObject(std::move(name));
    engine::dontDestroyOnLoad(root);
    root.addComponent<ui::Canvas>().sortOrder = sortOrder;
    return root;
  }

  void makeOverlay(Ad& ad) {
    GameObject& root = surfaceRoot("Ad Overlay", kOverlaySortOrder);
    // Stretched over the whole screen: it takes every pointer event meant for the game.
    GameObject& backdrop = engine::createObject("Backdrop", &root);
    auto& rect = backdrop.addComponent<ui::Rect>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.size = {0, 0};
    backdrop.addComponent<ui::Image>().color = kBackdrop;
    label(child(root, "Title", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 80}, {1200, 120}),
          "Test ad: " + std::string(adFormatName(ad.format)) + " " + ad.unit, 48);
    // The text is left empty; updateCountdown at the end fills it in, which is why ad.surface has
    // to be set before that call.
    if (isRewarded(ad.format)) label(child(root, "Countdown", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {800, 80}), "", 40);
    GameObject& close = child(root, "Close", {1, 1}, {1, 1}, {-24, -24}, {96, 96});
    close.addComponent<ui::Image>();
    auto& button = close.addComponent<ui::Button>();
    // Held weakly, so the button neither keeps the core alive nor calls into one that is gone.
    std::weak_ptr<AdCore> self = weak_from_this();
    button.onClick.add([self] {
      if (auto core = self.lock()) core->closeShowing();
    });
    label(child(close, "Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {96, 96}), "X", 56);
    ad.surface = &root;
    updateCountdown();
  }

  void updateCountdown() {
    Ad* ad = showing_ ? find(*showing_) : nullptr;
    // Stops once the reward has been given or asked for, so it does not overwrite the text that
    // afterEvent puts there.
    if (!ad || !isRewarded(ad->format) || ad->earned || ad->earnAsked) return;
    GameObject* s = ad->surface.get();
    GameObject* c = s ? s->find("Countdown") : nullptr;
    if (!c) return;
    // With a watch time of 5 and 1.2 seconds gone, 3.8 remain and the text says 4. Taking off the
    // slack before rounding up keeps 3.0000000001 from reading as 4, and the lower limit of 0
    // keeps a late frame from showing a negative count.
    double left = settings_.unit(ad->unit).watch - (now() - ad->shownAt);
    c->getComponent<ui::Text>()->text =
        "Reward in " + std::to_string(static_cast<int>(std::ceil(std::max(0.0, left) - kTimeEpsilon))) + " s";
  }

  // A banner is on screen while it is loaded and wanted.
  void refreshSurface(std::uint64_t id, Ad& ad) {
    if (ad.format != AdFormat::Banner) return;
    bool visible = ad.state == AdState::Loaded && ad.wantVisible;
    GameObject* s = ad.surface.get();
    // The objects are made the first time the banner is to be seen and are then switched on and
    // off, so hiding and showing it does not build them again.
    if (!s && visible) s = &makeBanner(id, ad);
    if (s) s->setActive(visible);
  }

  // A banner counts as shown once it is still up at the end of a frame, so one that loads
  // and is hidden in the same hand-over never was.
  void noteBannersOnScreen() {
    for (auto& [id, ad] : ads_) {
      // Counts a banner once per handle, however often it is hidden and shown again.
      if (ad.format != AdFormat::Banner || ad.everOnScreen) continue;
      GameObject* s = ad.surface.get();
      if (s && s->activeSelf()) {
        ad.everOnScreen = true;
        shown_.push_back({ad.format, ad.unit});
      }
    }
  }

  GameObject& makeBanner(std::uint64_t id, Ad& ad) {
    // The cast relies on refreshSurface having let only banners through.
    auto* view = static_cast<BannerView*>(ad.handle);
    bool medium = view->size() == BannerSize::MediumRectangle;
    Vec2 size = medium ? Vec2{300, 250} : Vec2{320, 50};
    ScreenCorner corner = view->corner();
    // Serves as both anchor and pivot, so the banner lies inside its corner of the screen:
    // BottomRight gives {1, 0}, which pins the banner's own lower right corner there.
    Vec2 at{corner == ScreenCorner::TopRight || corner == ScreenCorner::BottomRight ? 1.0f : 0.0f,
            corner == ScreenCorner::TopLeft || corner == ScreenCorner::TopRight ? 1.0f : 0.0f};
    // Identifiers hold slashes, which object paths would read as levels.
    std::string name = ad.unit;
    std::replace(name.begin(), name.end(), '/', '-');
    GameObject& root = surfaceRoot("Ad Banner " + name, kBannerSortOrder);
    GameObject& banner = child(root, "Banner", at, at, {0, 0}, size);
    banner.addComponent<ui::Image>().color = kBannerColour;
    std::weak_ptr<AdCore> self = weak_from_this();
    banner.addComponent<ui::Button>().onClick.add([self, id] {
      if (auto core = self.lock()) core->send({Cmd::Click, id, now()});
    });
    label(child(banner, "Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size), "Test banner " + ad.unit, 20);
    ad.surface = &root;
    return root;
  }

  // --- worker thread ----------------------------------------------------------------------

  struct Timer {
    double due;
    // Breaks ties between equal due times in favour of the timer scheduled first.
    std::uint64_t order;
    std::uint64_t id;  // 0: the start's ready callback
    AdNotice notice;
  };

  // One pass answers one hand-over: take the commands, apply them, fire what is due, then publish
  // the result that tick() waits for.
  void work() {
    std::uint64_t done = 0;  // the last tick caught up with
    bool watch = false;
    for (;;) {
      // Watching only shortens the way to the wait below, which still decides under the mutex
      // whether there is work.
      if (watch)
        watchFor(kWorkerWatch, [&] {
          return tickGen_.load(std::memory_order_acquire) != done || stop_.load(std::memory_order_acquire);
        });
      std::vector<Command> commands;
      double t = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] {
          return stop_.load(std::memory_order_relaxed) || tickGen_.load(std::memory_order_relaxed) != done;
        });
        if (stop_.load(std::memory_order_relaxed)) return;
        // The queue is taken whole and the mutex let go before the work begins, because a handler
        // called from fireDue may send a command, which locks it again.
        commands.swap(commands_);
        // Lowered together with the swap. A command sent during this pass raises it again and goes
        // out with the next tick.
        commandsWaiting_.store(false, std::memory_order_relaxed);
        t = clock_;
        done = tickGen_.load(std::memory_order_relaxed);
        watch = quickFrames_;
      }
      for (auto& c : commands) apply(c);
      fireDue(t);
      {
        std::lock_guard lock(mutex_);
        // Stays at infinity when no timer is left. With timers due at 2.5 and 4 it becomes 2.5,
        // and until then a tick without commands returns without waking the worker.
        double next = std::numeric_limits<double>::infinity();
        for (auto& timer : timers_) next = std::min(next, timer.due);
        nextDue_.store(next, std::memory_order_release);
        // Written last: once tick() sees this number, it also sees nextDue_ and what this pass
        // changed in the ads.
        doneGen_.store(done, std::memory_order_release);
      }
      done_.notify_one();
    }
  }

  void schedule(double due, std::uint64_t id, AdNotice notice) {
    timers_.push_back({due, nextOrder_++, id, std::move(notice)});
  }
  void schedule(double due, std::uint64_t id, AdSignal signal) { schedule(due, id, AdNotice{signal, {}, {}, {}}); }
  void cancel(std::uint64_t id, AdSignal signal) {
    std::erase_if(timers_, [&](const Timer& t) { return t.id == id && t.notice.signal == signal; });
  }

  // Spreads one uniform draw over lo to hi: between 0.5 and 1.5, a draw of 0.25 gives 0.75. The
  // callers share one generator, so the order of calls decides what each of them gets.
  double draw(double lo, double hi) { return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng_); }

  // Turns a command into timers or removes timers it overrules; no handler runs here. Due times
  // count from when the command was sent, not from this pass. ad is null for an id without an
  // entry, as with Start, SetFill or an ad destroyed since.
  void apply(const Command& c) {
    auto it = ads_.find(c.id);
    Ad* ad = it == ads_.end() ? nullptr : &it->second;
    switch (c.kind) {
      case Cmd::Start:
        // Id 0 leads fire() to the ready callback before it looks at the signal, so Loaded has no
        // meaning of its own here.
        schedule(c.at + workerSettings_.startLatency, 0, AdSignal::Loaded);
        break;
      case Cmd::SetFill:
        workerSettings_.units.try_emplace(c.text, workerSettings_.defaults).first->second.fill = c.number;
        break;
      case Cmd::Forget:
        std::erase_if(timers_, [&](const Timer& t) { return t.id == c.id; });
        break;
      case Cmd::Load: {
        if (!ad) break;
        const AdUnitBehaviour& b = workerSettings_.unit(ad->unit);
        // Every load draws both, so one unit's outcome never shifts another's.
        double latency = draw(b.latencyMin, b.latencyMax);
        // The draw lies in [0, 1), so a fill of 1 succeeds each time and a fill of 0 never does.
        bool fills = draw(0, 1) < b.fill;
        // A new load replaces one still under way, which leaves one result to come instead of two.
        cancel(c.id, AdSignal::Loaded);
        cancel(c.id, AdSignal::FailedToLoad);
        if (!c.online)
          schedule(c.at + latency, c.id, AdNotice{AdSignal::FailedToLoad, {AdError::Network, "No network connection"}, {}, {}});
        else if (!fills)
          schedule(c.at + latency, c.id, AdNotice{AdSignal::FailedToLoad, {AdError::NoFill, b.failure}, {}, {}});
        else
          schedule(c.at + latency, c.id, AdSignal::Loaded);
        break;
      }
      case Cmd::ShowFailed:
        if (ad) schedule(c.at, c.id, AdNotice{AdSignal::FailedToShow, {AdError::Internal, c.text}, {}, {}});
        break;
      case Cmd::Show: {
        if (!ad) break;
        const AdUnitBehaviour& b = workerSettings_.unit(ad->unit);
        // Events with the same due time fire in the order scheduled here. A reward and a close
        // both due after 5 seconds therefore give the reward first.
        schedule(c.at, c.id, AdSignal::Opened);
        schedule(c.at, c.id, AdSignal::Impression);
        if (paysOnShow(ad->format)) schedule(c.at, c.id, AdNotice{AdSignal::Paid, {}, {}, {"USD", 1000}});
        if (isRewarded(ad->format) && b.reward) schedule(c.at + b.watch, c.id, AdSignal::Earned);
        if (b.closeAfter) schedule(c.at + *b.closeAfter, c.id, AdSignal::Closed);
        break;
      }
      case Cmd::Close:
        // A Close can arrive when the ad has already closed by itself but afterEvent has not yet
        // cleared showing_. It is dropped, so Closed is not raised twice.
        if (!ad || ad->state != AdState::Showing) break;
        // Closing forfeits a reward still being watched for, not one already earned.
        std::erase_if(timers_, [&](const Timer& t) {
          return t.id == c.id && t.notice.signal == AdSignal::Earned && t.due > c.at + kTimeEpsilon;
        });
        // Removes the automatic close, which would otherwise still fire after this one.
        cancel(c.id, AdSignal::Closed);
        schedule(c.at, c.id, AdSignal::Closed);
        break;
      case Cmd::Earn:
        if (!ad || ad->state != AdState::Showing || ad->earned) break;
        // Takes the place of the reward that was waiting for the watch time, so only one is
        // raised.
        cancel(c.id, AdSignal::Earned);
        schedule(c.at, c.id, AdSignal::Earned);
        break;
      case Cmd::Click:
        if (!ad || ad->state != AdState::Loaded) break;
        // Both are due at once and fire in this order. The banner stays Loaded, because fire()
        // marks only other formats as Used on Closed.
        schedule(c.at, c.id, AdSignal::Opened);
        schedule(c.at, c.id, AdSignal::Closed);
        break;
    }
  }

  void fireDue(double t) {
    std::stable_sort(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    // After the sort the due timers form the front of the list, so one position splits it.
    auto end = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) { return x.due > t + kTimeEpsilon; });
    // Moved out before the first one fires. When a handler destroys an ad that has another timer
    // in this batch, it is the lookup in fire() that skips it.
    std::vector<Timer> due(std::make_move_iterator(timers_.begin()), std::make_move_iterator(end));
    timers_.erase(timers_.begin(), end);
    for (auto& timer : due) fire(timer);
  }

  void postToMain(std::function<void(AdCore&)> step) {
    engine::post("ad network", [self = weak_from_this(), step = std::move(step)] {
      // The lock also keeps the core alive until the step has returned.
      if (auto core = self.lock()) step(*core);
    });
  }

  // Updates the ad's state, posts the step for its surface, then calls the handler right here on
  // the worker. The state comes first, so a handler that asks whether the ad is loaded gets the
  // new answer.
  void fire(Timer& timer) {
    if (timer.id == 0) {
      if (!readyCallback_) return;
      try {
        readyCallback_();
      } catch (...) {
        reportHandlerError("start ready", std::current_exception());
      }
      return;
    }
    auto it = ads_.find(timer.id);
    if (it == ads_.end()) return;  // destroyed
    Ad& ad = it->second;
    AdSignal s = timer.notice.signal;
    // Full-screen ads last one showing; a banner stays loaded across clicks.
    if (s == AdSignal::Loaded) ad.state = AdState::Loaded;
    if (s == AdSignal::FailedToLoad) ad.state = AdState::Idle;
    if (s == AdSignal::Earned) ad.earned = true;
    if (s == AdSignal::Closed && ad.format != AdFormat::Banner) ad.state = AdState::Used;
    std::uint64_t id = timer.id;
    if (s == AdSignal::Loaded || s == AdSignal::Earned || s == AdSignal::Closed)
      postToMain([id, s](AdCore& core) { core.afterEvent(id, s); });

    if (ad.onLoad && (s == AdSignal::Loaded || s == AdSignal::FailedToLoad)) {
      // The load's own callback gets the new handle (or the error); the network lets go of
      // its hold on the main thread, after the callback has had the chance to keep it.
      std::shared_ptr<AdHandle> handle = s == AdSignal::Loaded ? ad.pending : nullptr;
      std::optional<AdError> error;
      if (s == AdSignal::FailedToLoad) error = timer.notice.error;
      LoadCallback done = std::move(ad.onLoad);
      // Cleared by hand, because a moved-from std::function has no specified content. The callback
      // serves one load; the result of a later one goes to notify().
      ad.onLoad = nullptr;
      try {
        done(handle, error);
      } catch (...) {
        reportHandlerError(eventName(ad.unit, ad.format, s), std::current_exception());
      }
      // Dropped before the main thread's step is posted, so this thread's copy is not the last one
      // left when that step runs.
      handle.reset();
      postToMain([id](AdCore& core) {
        // The hold is moved out of the entry before it ends: releasing the last reference destroys
        // the handle, whose destructor calls forget() and erases this entry.
        if (Ad* a = core.find(id)) {
          // Not kept by the callback: the load is over and the handle goes.
          std::shared_ptr<AdHandle> held = std::move(a->pending);
        }
      });
      return;
    }
    ad.handle->notify(timer.notice);
  }

  // Main thread.
  AdSettings settings_;
  std::uint64_t seed_ = kDefaultSeed;
  bool startRequested_ = false;
  std::function<void()> readyCallback_;  // read by the worker after the start command
  std::map<std::uint64_t, Ad> ads_;
  std::uint64_t nextSerial_ = 1;
  std::optional<std::uint64_t> showing_;
  std::vector<ShownAd> shown_;

  // Shared, under the mutex.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Command> commands_;
  // The time of the latest hand-over, not a running clock.
  double clock_ = 0;
  // Written under the mutex too, read without it by the main thread's tick.
  std::atomic<bool> commandsWaiting_{false};
  std::atomic<double> nextDue_{std::numeric_limits<double>::infinity()};
  // The hand-overs made and caught up with; written under the mutex, watched without it.
  std::atomic<std::uint64_t> tickGen_{0};
  std::atomic<std::uint64_t> doneGen_{0};
  std::atomic<bool> stop_{false};
  bool quickFrames_ = false;  // the last hand-over came from a headless frame
  std::future<void> worker_;  // the worker's run, once started

  // Worker thread.
  std::mt19937_64 rng_;
  // Copied when the worker starts and then changed only by SetFill commands, so the worker reads
  // it without a lock.
  AdSettings workerSettings_;
  std::vector<Timer> timers_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace detail

// --- handles --------------------------------------------------------------------------------

namespace {
// Null once the core is gone. The callers test for that, which turns a request into a no-op.
std::shared_ptr<detail::AdCore> coreOf(const std::weak_ptr<detail::AdCore>& weak) { return weak.lock(); }
}  // namespace

AdHandle::AdHandle(AdFormat format, std::string unitId) : format_(format), unitId_(std::move(unitId)) {
  AdNetwork& network = Engine::current().system<AdNetwork>();
  core_ = network.core_;
  serial_ = network.core_->add(*this);
}

AdHandle::~AdHandle() { destroy(); }

void AdHandle::destroy() {
  if (destroyed_) return;
  // Set before forget(), which may release the last reference to this handle; the destructor then
  // calls destroy() again and has to return at once.
  destroyed_ = true;
  if (auto core = coreOf(core_)) core->forget(serial_);
}

void AdHandle::requestLoad(const AdRequest&) {
  if (destroyed_) return;
  if (auto core = coreOf(core_)) core->load(serial_);
}

bool AdHandle::loadedNow() const {
  auto core = coreOf(core_);
  return !destroyed_ && core && core->loaded(serial_);
}

void AdHandle::requestHide() {
  if (destroyed_) return;
  if (auto core = coreOf(core_)) core->hideBanner(serial_);
}

void AdHandle::holdUntilLoaded(std::shared_ptr<AdHandle> self, LoadDone done) {
  if (auto core = coreOf(core_)) core->holdUntilLoaded(serial_, std::move(self), std::move(done));
}

void AdHandle::requestShow() {
  if (destroyed_) return;
  if (auto core = coreOf(core_)) core->show(serial_);
}

BannerView::BannerView(std::string unitId, BannerSize size, ScreenCorner corner)
    : AdHandle(AdFormat::Banner, std::move(unitId)), size_(size), corner_(corner) {}

void BannerView::show() { requestShow(); }

void BannerView::hide() { requestHide(); }

namespace {
using detail::AdNotice;
using detail::AdSignal;
std::string named(const AdHandle& h, AdSignal s) { return detail::eventName(h.unitId(), h.format(), s); }
}  // namespace

namespace {
// Banners and interstitials raise the same four events.
template <class Ad>
void notifyLoadOpenClose(Ad& ad, const AdNotice& n) {
  // Signals without an event here, such as Impression, are dropped.
  switch (n.signal) {
    case AdSignal::Loaded: return ad.loaded.raise(named(ad, n.signal));
    case AdSignal::FailedToLoad: return ad.failedToLoad.raise(named(ad, n.signal), n.error);
    case AdSignal::Opened: return ad.opened.raise(named(ad, n.signal));
    case AdSignal::Closed: return ad.closed.raise(named(ad, n.signal));
    default: return;
  }
}
}  // namespace

void BannerView::notify(const AdNotice& n) { notifyLoadOpenClose(*this, n); }

void InterstitialAd::notify(const AdNotice& n) { notifyLoadOpenClose(*this, n); }

void RewardedAd::notify(const AdNotice& n) {
  switch (n.signal) {
    case AdSignal::Loaded: return loaded.raise(named(*this, n.signal));
    case AdSignal::FailedToLoad: return failedToLoad.raise(named(*this, n.signal), n.error);
    case AdSignal::Opened: return opening.raise(named(*this, n.signal));
    case AdSignal::FailedToShow: return failedToShow.raise(named(*this, n.signal), n.error);
    case AdSignal::Earned: return earned.raise(named(*this, n.signal), n.reward);
    case AdSignal::Closed: return closed.raise(named(*this, n.signal));
    default: return;
  }
}

void RewardedInterstitialAd::load(std::string unitId, const AdRequest& request, LoadCallback done) {
  auto ad = std::make_shared<RewardedInterstitialAd>(std::move(unitId));
  // The local pointer ends with this function, so the network's hold is what keeps the ad alive
  // until the callback has been given it. The hold has to be in place before the load is
  // requested.
  ad->holdUntilLoaded(ad, [done = std::move(done)](std::shared_ptr<AdHandle> h, std::optional<AdError> e) {
    // done may be empty. After a failed load h is null, and the cast of a null pointer is null as
    // well.
    if (done) done(std::static_pointer_cast<RewardedInterstitialAd>(h), std::move(e));
  });
  ad->requestLoad(request);
}

void RewardedInterstitialAd::show(std::function<void(AdReward)> onReward) {
  // Kept on the ad before the show is requested; a further show() replaces it.
  onReward_ = std::move(onReward);
  requestShow();
}

void RewardedInterstitialAd::notify(const AdNotice& n) {
  switch (n.signal) {
    case AdSignal::FailedToShow: return failedToPresent.raise(named(*this, n.signal), n.error);
    case AdSignal::Opened: return presented.raise(named(*this, n.signal));
    case AdSignal::Closed: return dismissed.raise(named(*this, n.signal));
    case AdSignal::Paid: return paid.raise(named(*this, n.signal), n.value);
    case AdSignal::Earned:
      if (onReward_) {
        // This callback is called directly and not raised as an event, so what it throws is caught
        // here; otherwise it would escape into the worker's loop.
        try {
          onReward_(n.reward);
        } catch (...) {
          detail::reportHandlerError(named(*this, n.signal), std::current_exception());
        }
      }
      return;
    default: return;
  }
}

void AppOpenAd::load(std::string unitId, ScreenOrientation orientation, const AdRequest& request,
                     LoadCallback done) {
  auto ad = std::make_shared<AppOpenAd>(std::move(unitId), orientation);
  // Holds the ad until its callback has run, in the same way as RewardedInterstitialAd::load.
  ad->holdUntilLoaded(ad, [done = std::move(done)](std::shared_ptr<AdHandle> h, std::optional<AdError> e) {
    if (done) done(std::static_pointer_cast<AppOpenAd>(h), std::move(e));
  });
  ad->requestLoad(request);
}

// Load results have no case here, as they go to the callback given to load().
void AppOpenAd::notify(const AdNotice& n) {
  switch (n.signal) {
    case AdSignal::Closed: return dismissed.raise(named(*this, n.signal));
    case AdSignal::FailedToShow: return failedToPresent.raise(named(*this, n.signal), n.error);
    case AdSignal::Opened: return presented.raise(named(*this, n.signal));
    case AdSignal::Impression: return impression.raise(named(*this, n.signal));
    case AdSignal::Paid: return paid.raise(named(*this, n.signal), n.value);
    default: return;
  }
}

void NativeAdLoader::notify(const AdNotice& n) {
  switch (n.signal) {
    case AdSignal::Loaded:
      // The content is made up on the spot from the unit id.
      return loaded.raise(named(*this, n.signal), NativeAdContent{"Test native ad", "From " + unitId()});
    case AdSignal::FailedToLoad: return failedToLoad.raise(named(*this, n.signal), n.error);
    default: return;
  }
}

// --- network --------------------------------------------------------------------------------

AdNetwork::AdNetwork() : core_(std::make_shared<detail::AdCore>()) {}

AdNetwork::~AdNetwork() {
  // The worker ends first; what it posted and never ran finds the core gone.
  core_->stopWorker();
}

void AdNetwork::configure(AdSettings settings, std::uint64_t seed) { core_->configure(std::move(settings), seed); }
const AdSettings& AdNetwork::settings() const { return core_->settings(); }
void AdNetwork::setFill(const std::string& unitId, double fill) { core_->setFill(unitId, fill); }
void AdNetwork::start(std::function<void()> ready) { core_->start(std::move(ready)); }
bool AdNetwork::startRequested() const { return core_->startRequested(); }
void AdNetwork::setPausesAppDuringFullScreenAds(bool pause) { core_->pauseOption = pause; }
bool AdNetwork::pausesAppDuringFullScreenAds() const { return core_->pauseOption; }
std::optional<ShownAd> AdNetwork::showing() const { return core_->showing(); }
bool AdNetwork::closeShowing() { return core_->closeShowing(); }
bool AdNetwork::earnShowing() { return core_->earnShowing(); }
const std::vector<ShownAd>& AdNetwork::shown() const { return core_->shown(); }
// Requests made during the frame's updates are handed over here, and the handlers that are due
// have returned before this call does.
void AdNetwork::afterLateUpdate() { core_->tick(); }

}  // namespace engine::services
