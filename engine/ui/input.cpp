#include "engine/ui/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_target.h"
#include "engine/ui/rect.h"

namespace engine::ui {
namespace {

// Indexed by the numeric value of Key, so the order here must match the enum's.
constexpr std::string_view kKeyNames[kKeyCount] = {"Left", "Right", "Up",    "Down",   "W",    "A",
                                                   "S",    "D",     "Space", "Escape", "Enter"};

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for a negative char.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Takes pointer events at its rectangle, given it has one: a raycast-target graphic or a
// widget of its own.
bool takesPointer(const GameObject& object) {
  for (auto& c : object.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* graphic = dynamic_cast<const Graphic*>(c.get())) {
      if (graphic->raycastTarget) return true;
    } else if (dynamic_cast<const PointerTarget*>(c.get())) {
      return true;
    }
  }
  return false;
}

// The object of `object`'s subtree drawn last among those taking the pointer at `screen`,
// or nullptr. The subtree is walked in reverse drawing order (pre-order), so the search
// stops at the first hit; switched-off nested canvases hide theirs.
const GameObject* topHit(const GameObject& object, bool isCanvasRoot, Vec2 screen) {
  if (!object.activeInHierarchy()) return nullptr;
  if (!isCanvasRoot)
    if (const Canvas* nested = object.getComponent<Canvas>(); nested && !nested->enabled()) return nullptr;
  for (std::size_t i = object.childCount(); i-- > 0;)
    if (const GameObject* hit = topHit(object.child(i), false, screen)) return hit;
  // The rectangle first: most objects are nowhere near the pointer.
  const Rect* rect = rectOf(object);
  return rect && rect->screenRect().contains(screen) && takesPointer(object) ? &object : nullptr;
}

// Climbs from the object through its parents, so a press on a picture inside a button reaches the
// button. A null object gives null.
PointerTarget* firstTarget(const GameObject* object, bool mustTakeDrag) {
  for (; object; object = object->parent())
    for (PointerTarget* t : object->getComponents<PointerTarget>())
      if (t->isActiveAndEnabled() && (!mustTakeDrag || t->takesDrag())) return t;
  return nullptr;
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Widget code runs inside the engine's error containment, like every other hook.
template <class F>
void call(PointerTarget& target, std::string_view hook, F&& f) {
  Engine::current().guard(&target, hook, std::forward<F>(f));
}

}  // namespace

std::optional<Key> keyFromName(std::string_view name) {
  if (sameLetters(name, "Back")) return Key::Escape;
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (sameLetters(name, kKeyNames[i])) return static_cast<Key>(i);
  return std::nullopt;
}

std::string_view keyName(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

Vec2 centreOf(const Rect& rect) { return rect.screenRect().centre(); }

Vec2 centreOf(const GameObject& object) {
  const Rect* rect = rectOf(object);
  if (!rect)
    throw MissingReference("\"" + object.path() + "\" has no Rect, so it has no place on the screen");
  return centreOf(*rect);
}

Input& Input::get() { return Engine::current().system<Input>(); }

void Input::pointerDown(Vec2 screen, int pointer) {
  queue_.push_back({EventKind::PointerDown, screen, pointer});
}
void Input::pointerMove(Vec2 screen, int pointer) {
  queue_.push_back({EventKind::PointerMove, screen, pointer});
}
void Input::pointerUp(Vec2 screen, int pointer) { queue_.push_back({EventKind::PointerUp, screen, pointer}); }
void Input::click(Vec2 screen, int pointer) {
  pointerDown(screen, pointer);
  pointerUp(screen, pointer);
}
void Input::keyDown(Key key) { queue_.push_back({EventKind::KeyDown, {}, 0, key}); }
void Input::keyUp(Key key) { queue_.push_back({EventKind::KeyUp, {}, 0, key}); }

// Reads delivered state: a pointerDown() still in the queue does not show here until input() has
// run.
bool Input::pointerHeld(int pointer) const {
  auto it = gestures_.find(pointer);
  return it != gestures_.end() && it->second.down;
}

Vec2 Input::pointerPosition(int pointer) const {
  auto it = gestures_.find(pointer);
  return it == gestures_.end() ? Vec2{} : it->second.position;
}

void Input::addCanvas(Canvas& canvas) { canvases_.emplace_back(canvas); }

void Input::removeCanvas(Canvas& canvas) {
  std::erase_if(canvases_, [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; });
}

std::vector<Canvas*> Input::canvasesTopFirst() const {
  std::vector<Canvas*> out;
  for (auto& ref : canvases_)
    if (Canvas* c = ref.get(); c && c->isActiveAndEnabled() && c->isRoot()) out.push_back(c);
  // Equal sort orders put the newer canvas on top: orders 0, 5 and 5 come out as the newer 5, the
  // older 5, then 0.
  std::sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder > b->sortOrder;
    return a->gameObject().creationSerial() > b->gameObject().creationSerial();
  });
  return out;
}

GameObject* Input::hitTest(Vec2 screen) const {
  // A hit test runs no game code: each rect's layout is checked once, not once for every
  // rect below it as well.
  detail::LayoutReadPass pass;
  for (Canvas* canvas : canvasesTopFirst())
    if (const GameObject* hit = topHit(canvas->gameObject(), true, screen)) return const_cast<GameObject*>(hit);
  return nullptr;
}

PointerTarget* Input::targetAt(Vec2 screen) const { return firstTarget(hitTest(screen), false); }

void Input::input() {
  // Only events set the flags below: after a frame that handed out none, a frame with none
  // queued has nothing to clear or deliver, as is most frames.
  if (queue_.empty() && delivering_.empty()) return;
  pressed_.fill(false);
  released_.fill(false);
  swipeDelta_ = {};
  // Events queued by the handlers below wait for the next frame. Swapped with a kept
  // buffer, so both keep their room and a frame of pointer moves allocates nothing.
  delivering_.clear();
  std::swap(delivering_, queue_);
  for (const QueuedEvent& e : delivering_) deliver(e);
}

void Input::deliver(const QueuedEvent& e) {
  std::size_t k = index(e.key);
  switch (e.kind) {
    case EventKind::KeyDown:
      if (!held_[k]) held_[k] = pressed_[k] = true;  // repeats while held are not new presses
      return;
    case EventKind::KeyUp:
      if (held_[k]) {
        held_[k] = false;
        released_[k] = true;
      }
      return;
    case EventKind::PointerDown: {
      Gesture& g = gestures_[e.pointer];
      if (g.down) release(g, g.position, e.pointer);  // a lost release ends the old gesture
      press(g, e.position, e.pointer);
      return;
    }
    case EventKind::PointerMove:
    case EventKind::PointerUp: {
      // With no press under way the event just records the position, so pointerPosition() follows
      // a hovering pointer and a stray release calls no widget.
      Gesture& g = gestures_[e.pointer];
      if (!g.down)
        g.position = e.position;
      else if (e.kind == EventKind::PointerMove)
        move(g, e.position, e.pointer);
      else
        release(g, e.position, e.pointer);
      return;
    }
  }
}

void Input::press(Gesture& g, Vec2 at, int pointer) {
  g = Gesture{};
  g.down = true;
  g.position = g.pressPosition = at;
  GameObject* hit = hitTest(at);
  // True for any hit, even a plain picture with no widget above it, so a drag that starts there is
  // not counted as a swipe.
  g.overWidget = hit != nullptr;
  PointerTarget* target = firstTarget(hit, false);
  if (!target) return;
  g.press = target;
  // A widget that takes drags gets them from the first move. Otherwise the nearest ancestor that
  // does is kept in reserve, and move() hands it the gesture once the pointer has gone far enough.
  if (target->takesDrag())
    g.drag = target;
  else
    g.dragLater = firstTarget(target->gameObject().parent(), true);
  PointerEvent e{pointer, at, {}, at};
  call(*target, "pointerPressed", [&] { target->pointerPressed(e); });
}

void Input::move(Gesture& g, Vec2 at, int pointer) {
  Vec2 delta = at - g.position;
  g.position = at;
  if (!g.overWidget) {
    // Adds up the moves of one frame: 10 and then 5 to the right give 15.
    swipeDelta_ = swipeDelta_ + delta;
    return;
  }
  if (PointerTarget* drag = g.drag.get()) {
    // A switched-off drag widget still owns the gesture; its moves are dropped, not passed to
    // another widget or to the swipe.
    if (!drag->isActiveAndEnabled()) return;
    PointerEvent e{pointer, at, delta, g.pressPosition};
    call(*drag, "pointerDragged", [&] { drag->pointerDragged(e); });
    return;
  }
  PointerTarget* list = g.dragLater.get();
  // Measured from the press, not from the last move, so many small moves add up. With a threshold
  // of 10, a move of (6, 8) is exactly 10 away and does not yet start the drag.
  if (!list || !list->isActiveAndEnabled() || distance(at, g.pressPosition) <= dragThreshold) return;
  // The gesture becomes the list's drag: the button under the finger will not click.
  if (PointerTarget* pressed = g.press.get())
    call(*pressed, "pointerCancelled", [&] { pressed->pointerCancelled(); });
  // The list is now the pressed widget too, so release() reports to it and not to the button.
  g.press = g.drag = list;
  g.dragLater.reset();
  PointerEvent start{pointer, g.pressPosition, {}, g.pressPosition};
  // Covers the whole way from the press, so the list also gets the movement held back below the
  // threshold.
  PointerEvent moved{pointer, at, at - g.pressPosition, g.pressPosition};
  call(*list, "pointerPressed", [&] { list->pointerPressed(start); });
  call(*list, "pointerDragged", [&] { list->pointerDragged(moved); });
}

void Input::release(Gesture& g, Vec2 at, int pointer) {
  // The place of release counts as the last move (a slider takes its final value there).
  if (!(at == g.position)) move(g, at, pointer);
  g.down = false;
  // Read after the move above, which may have handed the gesture to a list. The gesture is then
  // emptied before widget code runs, so the handler finds the pointer already up.
  Ref<PointerTarget> pressed = g.press;
  g.press.reset();
  g.drag.reset();
  g.dragLater.reset();
  PointerTarget* target = pressed.get();
  if (!target || !target->isActiveAndEnabled()) return;
  // Tests again at the place of release and compares widgets, not objects: letting go over a child
  // picture of the button counts as over it, but not where another widget covers it.
  bool over = targetAt(at) == target;
  PointerEvent e{pointer, at, {}, g.pressPosition};
  call(*target, "pointerReleased", [&] { target->pointerReleased(e, over); });
}

}  // namespace engine::ui
