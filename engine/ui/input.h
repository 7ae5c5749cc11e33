// Pointer and key input of one engine.
//
// Anyone may queue events at any time (the desktop window, the headless script runner,
// tests); they are delivered in order in the next frame's input phase:
//
//   auto& in = engine::ui::Input::get();
//   in.click(centreOf(okButtonObject));       // press and release: a click
//   in.pointerDown(slider.screenPointFor(0));  // press, drag to the end, let go
//   in.pointerMove(slider.screenPointFor(1));
//   in.pointerUp(slider.screenPointFor(1));
//   in.keyDown(engine::ui::Key::Up);           // held until keyUp(Key::Up)
//
// Pointer events go to the top-most widget under the pointer: the canvas with the highest
// sort order first (equal orders: the canvas made last), and within a canvas the object
// drawn last (hierarchy pre-order). A click is a press and a release on the same
// interactable button. What the pointer hits is the top-most raycast target (an Image or
// Text with `raycastTarget`, or a widget's own rectangle); the event then goes to the
// nearest widget at or above that object, so a label inside a button presses the button
// and a full-screen image with no widget above it swallows the event (a modal panel).
// A drag that starts on a button inside a scroll list and moves farther than
// `dragThreshold` becomes the scroll list's drag, and the button loses the click.
//
// Key state is updated in the same phase: `keyHeld` from key down to key up, `keyPressed`
// and `keyReleased` only in the frame whose input phase delivered the event.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/system.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

class Canvas;
class PointerTarget;
class Rect;

enum class Key { Left, Right, Up, Down, W, A, S, D, Space, Escape, Enter };
inline constexpr std::size_t kKeyCount = 11;

// "Left", "Right", "Up", "Down", "W", "A", "S", "D", "Space", "Escape" (or "Back"),
// "Enter"; any letter case. Empty for other names.
std::optional<Key> keyFromName(std::string_view name);
std::string_view keyName(Key key);

// The screen point at the centre of a widget's rectangle: where a tap presses it. The
// object form throws MissingReference, naming the object, when it has no Rect.
Vec2 centreOf(const Rect& rect);
Vec2 centreOf(const GameObject& object);

class Input final : public System {
 public:
  // The current engine's input.
  static Input& get();

  // --- queuing (screen pixels, origin bottom-left, y up) ---------------------------------
  // `pointer` tells touches apart; the mouse is pointer 0.
  void pointerDown(Vec2 screen, int pointer = 0);
  void pointerMove(Vec2 screen, int pointer = 0);
  void pointerUp(Vec2 screen, int pointer = 0);
  // A press and a release at the same point, delivered in the same frame.
  void click(Vec2 screen, int pointer = 0);
  void keyDown(Key key);
  void keyUp(Key key);
  // Events waiting for the next input phase.
  std::size_t queued() const { return queue_.size(); }

  // --- state, as of this frame's input phase ---------------------------------------------
  bool keyHeld(Key key) const { return held_[index(key)]; }
  bool keyPressed(Key key) const { return pressed_[index(key)]; }  // went down this frame
  bool keyReleased(Key key) const { return released_[index(key)]; }
  // The back key (Escape on the desktop) went down this frame.
  bool backPressed() const { return keyPressed(Key::Escape); }

  bool pointerHeld(int pointer = 0) const;
  // Last known position of the pointer (also after release).
  Vec2 pointerPosition(int pointer = 0) const;
  // Movement this frame, in pixels, of pointers pressed where no widget is: camera swipes.
  Vec2 swipeDelta() const { return swipeDelta_; }

  // The top-most raycast target under `screen`, or nullptr.
  GameObject* hitTest(Vec2 screen) const;
  // The widget a press at `screen` would reach (nullptr over empty space or a modal image).
  PointerTarget* targetAt(Vec2 screen) const;

  // Pixels a press must travel before a scroll list takes it from a button inside it.
  float dragThreshold = 10;

  // Canvases register themselves while they are active and enabled.
  void addCanvas(Canvas& canvas);
  void removeCanvas(Canvas& canvas);

  void input() override;

 private:
  enum class EventKind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  struct QueuedEvent {
    EventKind kind;
    Vec2 position{};
    int pointer = 0;
    Key key = Key::Escape;
  };
  // One pointer from press to release.
  struct Gesture {
    bool down = false;
    Vec2 position{};
    Vec2 pressPosition{};
    Ref<PointerTarget> press;      // gets the release (and the click)
    Ref<PointerTarget> drag;       // gets the moves once dragging
    Ref<PointerTarget> dragLater;  // a scroll list above `press`, past the threshold
    bool overWidget = false;
  };

  static std::size_t index(Key key) { return static_cast<std::size_t>(key); }
  void deliver(const QueuedEvent& e);
  void press(Gesture& g, Vec2 at, int pointer);
  void move(Gesture& g, Vec2 at, int pointer);
  void release(Gesture& g, Vec2 at, int pointer);
  std::vector<Canvas*> canvasesTopFirst() const;

  std::vector<QueuedEvent> queue_;
  // The events being handed out, or last handed out: kept as scratch.
  std::vector<QueuedEvent> delivering_;
  std::map<int, Gesture> gestures_;
  std::vector<Ref<Canvas>> canvases_;
  std::array<bool, kKeyCount> held_{}, pressed_{}, released_{};
  Vec2 swipeDelta_{};
};

}  // namespace engine::ui
