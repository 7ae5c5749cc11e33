/*
 * Moves scene objects and rectangles from a start value to an end value over time. The factory
 * functions record both ends in a shared state through start(), which hands it to the current
 * engine's Tweens system; the handle they return holds it weakly, so it keeps no tween alive. Each
 * afterLateUpdate() turns the clock reading into a progress from 0 to 1, and apply() writes the
 * eased value to the target. Killing, replacing and completing a tween just set its over flag; the
 * list itself is purged at the end of the pass.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/tween/tweens.h"
#include "engine/ui/rect.h"

namespace engine::tween {
namespace detail {

struct TweenState {
  enum class Kind { Rotation, Scale, Slide };
  Kind kind;
  Ref<GameObject> target;
  Clock clock = Clock::Game;
  double start = 0;     // seconds of `clock`
  double duration = 0;  // seconds of `clock`
  Ease ease = Ease::OutQuad;
  Quat fromRotation, toRotation;
  Vec3 toEuler;
  Vec3 fromScale, toScale;
  Ref<ui::Rect> rect;
  Vec2 fromPosition, toPosition;
  std::function<void()> onComplete;
  bool over = false;
};

}  // namespace detail

namespace {

// Sums of frame steps land a hair short of a round duration; do not spend a frame on it.
constexpr double kTimeEpsilon = 1e-7;

// Maps progress 0 to 1 onto 0 to 1. The halves of InOutQuad mirror each other and meet at 0.5:
// 0.25 gives 0.125 and 0.75 gives 0.875.
float eased(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InQuad:
      return t * t;
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

// Needs a live target, and for a slide a live rectangle; the caller rules out targetGone() first.
void apply(detail::TweenState& s, float t) {
  Transform& tr = s.target->transform();
  if (s.kind == detail::TweenState::Kind::Slide) {
    float e = t >= 1 ? 1 : eased(s.ease, t);
    // The end position is assigned as given, since from + (to - from) can miss it by a rounding
    // error.
    s.rect->position = t >= 1 ? s.toPosition : s.fromPosition + (s.toPosition - s.fromPosition) * e;
  } else if (s.kind == detail::TweenState::Kind::Rotation) {
    // The exact end angles, so they read back as given.
    if (t >= 1)
      tr.setLocalEulerAngles(s.toEuler);
    else
      tr.setLocalRotation(Quat::slerp(s.fromRotation, s.toRotation, eased(s.ease, t)));
  } else {
    float e = t >= 1 ? 1 : eased(s.ease, t);
    tr.setLocalScale(s.fromScale + (s.toScale - s.fromScale) * e);
  }
}

double now(const Engine& engine, Clock clock) {
  return clock == Clock::Real ? engine.time().realtime() : engine.time().time();
}

// Over once the target, or a slide's rectangle, is gone.
bool targetGone(const detail::TweenState& s) {
  return !s.target || (s.kind == detail::TweenState::Kind::Slide && !s.rect);
}

Tween start(GameObject& target, float seconds, const std::function<void(detail::TweenState&)>& setUp,
            detail::TweenState::Kind kind, Clock clock = Clock::Game) {
  Engine& engine = Engine::current();
  auto state = std::make_shared<detail::TweenState>();
  state->kind = kind;
  state->target = Ref<GameObject>(target);
  state->clock = clock;
  state->start = now(engine, clock);
  // A negative duration becomes 0. Such a tween is done on its first pass, so the division by the
  // duration is not reached.
  state->duration = std::max(0.0f, seconds);
  setUp(*state);
  return engine.system<Tweens>().add(std::move(state));
}

}  // namespace

Tween& Tween::onComplete(std::function<void()> callback) {
  // A callback offered after the end is dropped, not run late; a second one given in time replaces
  // the first.
  if (auto s = state_.lock(); s && !s->over) s->onComplete = std::move(callback);
  return *this;
}

Tween& Tween::setEase(Ease ease) {
  if (auto s = state_.lock()) s->ease = ease;
  return *this;
}

void Tween::kill() {
  if (auto s = state_.lock()) s->over = true;
}

bool Tween::isActive() const {
  auto s = state_.lock();
  return s && !s->over && !targetGone(*s);
}

Tween rotateLocal(GameObject& target, Vec3 eulerDegrees, float seconds) {
  return start(
      target, seconds,
      [&](detail::TweenState& s) {
        s.fromRotation = target.transform().localRotation();
        s.toRotation = Quat::euler(eulerDegrees);
        s.toEuler = eulerDegrees;
      },
      detail::TweenState::Kind::Rotation);
}

Tween scale(GameObject& target, float uniformScale, float seconds) {
  return start(
      target, seconds,
      [&](detail::TweenState& s) {
        s.fromScale = target.transform().localScale();
        s.toScale = Vec3{uniformScale, uniformScale, uniformScale};
      },
      detail::TweenState::Kind::Scale);
}

Tween slide(ui::Rect& rect, Vec2 from, Vec2 to, float seconds, Clock clock) {
  rect.position = from;
  return start(
      rect.gameObject(), seconds,
      [&](detail::TweenState& s) {
        s.rect = Ref<ui::Rect>(&rect);
        s.fromPosition = from;
        s.toPosition = to;
      },
      detail::TweenState::Kind::Slide, clock);
}

// An older tween of the same kind on the same object, slides included, is flagged and left in the
// list: a completion callback may be calling this while afterLateUpdate() walks it.
Tween Tweens::add(std::shared_ptr<detail::TweenState> state) {
  for (auto& other : running_)
    if (!other->over && other->kind == state->kind && other->target == state->target) other->over = true;
  running_.push_back(state);
  return Tween(std::move(state));
}

void Tweens::afterLateUpdate() {
  Engine& engine = Engine::current();
  // Callbacks may start or kill tweens: walk by index, and let new ones wait for the next pass.
  std::size_t count = running_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Holds its own reference, because a callback that starts a tween can make the vector
    // reallocate.
    std::shared_ptr<detail::TweenState> s = running_[i];
    if (s->over) continue;
    if (targetGone(*s)) {
      s->over = true;
      continue;
    }
    // With 0.05 s gone of 0.2 s the progress is 0.25, which OutQuad turns into 1 - 0.75 * 0.75 =
    // 0.4375 of the way.
    double elapsed = now(engine, s->clock) - s->start;
    bool done = elapsed >= s->duration - kTimeEpsilon;
    apply(*s, done ? 1.0f : static_cast<float>(elapsed / s->duration));
    if (!done) continue;
    // Set before the callback runs, so code in it finds this tween inactive and can start another
    // on the same object.
    s->over = true;
    if (s->onComplete) {
      // The path is read first, while the target is known to be alive; the callback may destroy
      // it.
      std::string hook = s->target->path() + " [tween] onComplete";
      auto callback = std::move(s->onComplete);
      engine.guard(nullptr, hook, callback);
    }
  }
  std::erase_if(running_, [](const auto& s) { return s->over; });
}

std::size_t Tweens::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(running_.begin(), running_.end(), [](const auto& s) { return !s->over && !targetGone(*s); }));
}

}  // namespace engine::tween
