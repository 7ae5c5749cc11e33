#include "engine/audio/source.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/listener.h"
#include "engine/audio/mixer.h"
#include "engine/audio/register.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using namespace engine::audio;
using testing_support::EngineTest;

namespace {

constexpr double kFrame = 1.0 / 60.0;

ClipRef makeClip(double seconds) {
  ClipDesc d;
  d.wave = Wave::Square;
  d.notes = {220};
  d.envelope = {0, 0, 1, 0};
  d.length = static_cast<float>(seconds);
  return std::make_shared<const Clip>(Clip::synthesize("test", d));
}

// Keeps the loudest sample of the latest mix, so a test can tell silence from sound.
class PeakBackend : public Backend {
 public:
  explicit PeakBackend(float* peak) : peak_(peak) {}
  void write(std::span<const float> samples) override {
    *peak_ = 0;
    for (float s : samples) *peak_ = std::max(*peak_, std::abs(s));
  }

 private:
  float* peak_;
};

class SourceTest : public EngineTest {
 protected:
  SourceTest() { registerTypes(); }
  Source& makeSource(const char* name, double clipSeconds, bool loop = false) {
    auto& s = make(name).addComponent<Source>();
    s.clip = makeClip(clipSeconds);
    s.loop = loop;
    return s;
  }
};

TEST_F(SourceTest, ListenerPauseHoldsOnlyUnmarkedSourcesInRealTime) {
  float peak = 0;
  engine.system<Mixer>().setBackend(std::make_unique<PeakBackend>(&peak));
  // A frozen game: the pause must work on real time, not game time.
  engine.time().setTimeScale(0);
  Source& effect = makeSource("Effect", 5);
  Source& music = makeSource("Music", 5);
  music.ignoreListenerPause = true;
  effect.play();
  music.play();
  step(30);
  EXPECT_NEAR(effect.time(), 0.5, 1e-3);

  Listener::setPaused(true);
  music.volume = 0;
  step(30);
  EXPECT_TRUE(effect.isPlaying()) << "a held source still reports playing";
  EXPECT_NEAR(effect.time(), 0.5, 1e-3) << "and keeps its place";
  EXPECT_NEAR(music.time(), 1.0, 1e-3) << "a marked source plays on";
  EXPECT_EQ(peak, 0.0f) << "the held source is silent";

  music.volume = 1;
  step();
  EXPECT_GT(peak, 0.5f) << "the marked source is heard through the pause";

  Listener::setPaused(false);
  music.stop();
  step(30);
  EXPECT_NEAR(effect.time(), 1.0, 1e-3) << "resumes from where it was held";
  EXPECT_GT(peak, 0.5f);
}

TEST_F(SourceTest, OneShotStopsAtItsEndAndLoopsGoOn) {
  Source& once = makeSource("Once", 0.5);
  Source& looped = makeSource("Looped", 0.5, true);
  once.play();
  looped.play();
  stepRealSeconds(0.5 - kFrame);
  EXPECT_TRUE(once.isPlaying());
  step();
  EXPECT_FALSE(once.isPlaying()) << "a one-shot stops at its end";
  EXPECT_EQ(once.time(), 0.0);
  EXPECT_TRUE(looped.isPlaying());
  step(6);
  EXPECT_NEAR(looped.time(), 0.1, 1e-3) << "a loop wraps to its start";
}

// The silent backend only moves the sources on; they must end where mixing leaves them.
TEST_F(SourceTest, SourcesMoveOnAlikeWhetherTheMixIsHeardOrNot) {
  const std::size_t perFrame = Clip::kSampleRate / 60;  // 367.5: frames of 367 and 368
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, perFrame, perFrame + 1, 3 * perFrame - 1, 10 * perFrame}) {
    for (bool loop : {false, true}) {
      using Trace = std::vector<std::pair<double, bool>>;
      auto play = [&](std::unique_ptr<Backend> backend) {
        engine.system<Mixer>().setBackend(std::move(backend));
        Source& s = makeSource("Source", 0, loop);
        s.clip = std::make_shared<const Clip>("exact", std::vector<float>(length, 0.5f), loop);
        s.play();
        Trace trace;
        for (int frame = 0; frame < 39; ++frame) {
          step();
          trace.emplace_back(s.time(), s.isPlaying());
        }
        destroy(s.gameObject());
        step();  // 40 frames in all, so both plays see the same frames of 367 and 368
        return trace;
      };
      float peak = 0;
      Trace heard = play(std::make_unique<PeakBackend>(&peak));
      Trace silent = play(nullptr);
      EXPECT_EQ(heard, silent) << length << " samples, " << (loop ? "looped" : "once");
    }
  }
}

// Sources that stop or are destroyed leave the mixer's list; the others move on as before,
// and a source played again moves on again.
TEST_F(SourceTest, SourcesLeavingTheMixLeaveTheOthersPlayingAndMayPlayAgain) {
  Source& gone = makeSource("Gone", 10, true);
  Source& stopped = makeSource("Stopped", 10, true);
  Source& kept = makeSource("Kept", 10, true);
  gone.play();
  stopped.play();
  kept.play();
  step(6);
  destroy(gone.gameObject());
  stopped.stop();
  step(6);
  EXPECT_NEAR(kept.time(), 0.2, 1e-3);
  EXPECT_EQ(stopped.time(), 0.0);
  stopped.play();
  step(6);
  EXPECT_NEAR(stopped.time(), 0.1, 1e-3) << "played again, it moves on again";
  EXPECT_NEAR(kept.time(), 0.3, 1e-3);
}

TEST_F(SourceTest, HeldOneShotOutlastsItsLengthWhilePaused) {
  Source& once = makeSource("Once", 0.2);
  once.play();
  Listener::setPaused(true);
  stepRealSeconds(1);
  EXPECT_TRUE(once.isPlaying());
  Listener::setPaused(false);
  stepRealSeconds(0.2);
  EXPECT_FALSE(once.isPlaying());
}

TEST_F(SourceTest, PlayRestartsStopRewindsAndDeactivationStops) {
  Source& s = makeSource("S", 2);
  s.play();
  step(30);
  s.play();
  EXPECT_EQ(s.time(), 0.0) << "play starts from the beginning even while playing";
  step(30);
  s.stop();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0);

  s.play();
  s.gameObject().setActive(false);
  EXPECT_FALSE(s.isPlaying());
  s.play();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_THAT(log->errors(),
              testing::Contains(testing::HasSubstr("S [SoundSource] play: the source is inactive")));
}

// Front-end music starts from the music component's onCreate, which may come before the
// source's own onEnable on the same object.
struct StartsMusicOnCreate : Component {
  void onCreate() override { gameObject().getComponent<Source>()->play(); }
};

TEST_F(SourceTest, PlayFromAnEarlierComponentsCreate) {
  GameObject& o = make("Music");
  o.setActive(false);
  o.addComponent<StartsMusicOnCreate>();
  o.addComponent<Source>().clip = makeClip(1);
  o.setActive(true);
  EXPECT_TRUE(o.getComponent<Source>()->isPlaying());
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(SourceTest, PlayOnAwakeStartsWhenActivated) {
  GameObject& o = make("Music");
  o.setActive(false);
  auto& s = o.addComponent<Source>();
  s.clip = makeClip(1);
  s.playOnAwake = true;
  EXPECT_FALSE(s.isPlaying());
  o.setActive(true);
  EXPECT_TRUE(s.isPlaying());
}

}  // namespace

namespace {

// Stands for any engine service whose phase work plays a sound: a button click delivered
// in the input step, a tween's completion after the late update.
struct PlaysInItsPhase : engine::System {
  engine::Ref<Source> source;
  void afterLateUpdate() override {
    if (source) source->play();
  }
};

struct RunsAfterIt : engine::System {};

TEST_F(SourceTest, FirstSoundMayBePlayedFromAnotherServicesPhase) {
  Source& s = makeSource("Click", 1);
  engine.system<PlaysInItsPhase>().source = &s;
  engine.system<RunsAfterIt>();
  step(2);  // the mixer is made while the engine walks its services
  EXPECT_TRUE(s.isPlaying());
}

}  // namespace
