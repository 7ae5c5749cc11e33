/*
 * Connects one engine to a window. The caller runs pollEvents before a frame: it matches the
 * screen size to the window, turns SDL events into pointer and key calls, then reads the gamepad's
 * sticks. That input passes through down, move, up and key, which tell the recorder first and
 * ui::Input second. Drawing goes the other way: the engine's render phase calls back into draw
 * through a hook that the constructor installs and the destructor removes.
 */
#include "engine/platform/desktop.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/system.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/session_recorder.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/vehicle/vehicle.h"

namespace engine::platform {
namespace {

// Draws in the engine's render phase.
class DrawPhase final : public System {
 public:
  std::function<void()> draw;
  void render() override {
    if (draw) draw();
  }
};

constexpr float kStickDeadZone = 0.15f;
// Seconds the right stick takes to move a slider from one end to the other.
constexpr float kSliderSweepSeconds = 1.5f;

// A stick or trigger in -1..1 with its dead zone taken out, in steps of 1/32 so that the
// values written into a recording read back exactly.
float axis(SDL_GameController* pad, SDL_GameControllerAxis which) {
  // SDL's axes run from -32768 to 32767, so the lowest value divides to slightly less than -1 and
  // the clamp brings it back.
  float v = static_cast<float>(SDL_GameControllerGetAxis(pad, which)) / 32767.0f;
  v = std::clamp(v, -1.0f, 1.0f);
  if (std::abs(v) < kStickDeadZone) return 0;
  // The rest of the travel is stretched over 0..1, so the value does not jump at the edge of the
  // dead zone. A reading of 0.575 gives (0.575 - 0.15) / 0.85 = 0.5, which is 16 steps of 1/32;
  // one of 0.16 still rounds to 0.
  float live = (std::abs(v) - kStickDeadZone) / (1 - kStickDeadZone);
  return std::copysign(std::round(live * 32) / 32, v);
}

std::optional<ui::Key> keyOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LEFT: return ui::Key::Left;
    case SDL_SCANCODE_RIGHT: return ui::Key::Right;
    case SDL_SCANCODE_UP: return ui::Key::Up;
    case SDL_SCANCODE_DOWN: return ui::Key::Down;
    case SDL_SCANCODE_W: return ui::Key::W;
    case SDL_SCANCODE_A: return ui::Key::A;
    case SDL_SCANCODE_S: return ui::Key::S;
    case SDL_SCANCODE_D: return ui::Key::D;
    case SDL_SCANCODE_SPACE: return ui::Key::Space;
    case SDL_SCANCODE_ESCAPE: return ui::Key::Escape;
    case SDL_SCANCODE_RETURN: return ui::Key::Enter;
    default: return std::nullopt;
  }
}

// Widgets of the enabled root canvases in drawing order, as pointer input sees them.
template <class T, class F>
void forEachWidget(Engine& engine, F&& f) {
  std::vector<ui::Canvas*> roots;
  for (Scene* scene : {&engine.persistentScene(), &engine.activeScene()})
    for (GameObject* root : scene->roots())
      for (ui::Canvas* c : root->getComponentsInChildren<ui::Canvas>())
        if (c->isActiveAndEnabled() && c->isRoot()) roots.push_back(c);
  // Ties in sort order fall back to the objects' creation order, so the sequence does not depend
  // on which scene a canvas came from. Callers rely on it: the last widget visited counts as the
  // topmost.
  std::stable_sort(roots.begin(), roots.end(), [](ui::Canvas* a, ui::Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->gameObject().creationSerial() < b->gameObject().creationSerial();
  });
  for (ui::Canvas* c : roots)
    for (T* w : c->gameObject().getComponentsInChildren<T>())
      if (w->isActiveAndEnabled()) f(*w);
}

}  // namespace

Desktop::Desktop(Engine& engine, DesktopOptions options) : engine_(engine) {
  window_ = std::make_unique<Window>(options.window);
  render::GlRendererOptions r;
  r.pictures = options.pictures;
  renderer_ = std::make_unique<render::GlRenderer>(r);
  // The hook captures this, so it must not outlive the Desktop; the destructor clears it.
  engine_.system<DrawPhase>().draw = [this] { draw(); };
  if (options.sound)
    if (auto device = openAudioDevice()) engine_.system<audio::Mixer>().setBackend(std::move(device));
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    gamepadReady_ = true;
  else
    log::info("no game controllers (", SDL_GetError(), "): keyboard, mouse and touch only");
  syncScreenSize();
}

// The engine outlives this object, so the draw hook and the sound backend are taken out of it
// first. The members go after this body, in reverse order of declaration: the renderer before the
// window, while the OpenGL context it draws with still exists.
Desktop::~Desktop() {
  if (auto* hook = engine_.findSystem<DrawPhase>()) hook->draw = nullptr;
  if (auto* mixer = engine_.findSystem<audio::Mixer>()) mixer->setBackend(nullptr);
  if (gamepad_) SDL_GameControllerClose(static_cast<SDL_GameController*>(gamepad_));
  if (gamepadReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The size is held before it is read, so the size given to the recorder stays true for the
// session. Passing nullptr stops the recording but does not let go of a held size.
void Desktop::record(SessionRecorder* recorder) {
  recorder_ = recorder;
  if (!recorder) return;
  holdScreenSize();
  recorder->setScreen(ui::Screen::get().width(), ui::Screen::get().height());
}

void Desktop::syncScreenSize() {
  if (screenHeld_) return;
  // A window without area counts as 1 pixel, so the screen never gets a zero size that point
  // conversions would divide by.
  int w = std::max(window_->pixelWidth(), 1), h = std::max(window_->pixelHeight(), 1);
  ui::Screen& screen = ui::Screen::get();
  if (screen.width() != w || screen.height() != h) screen.setSize(w, h);
}

// Scales window units to screen pixels and turns y over, since the window counts from the top and
// the screen from the bottom. In an 800x600 window showing a 1600x1200 screen, (200, 150) becomes
// x = 200 * 1600 / 800 = 400 and y = (600 - 150) * 1200 / 600 = 900.
Vec2 Desktop::screenPoint(float x, float y) const {
  Vec2 screen = ui::Screen::get().size();
  float w = static_cast<float>(std::max(window_->width(), 1)), h = static_cast<float>(std::max(window_->height(), 1));
  return {x * screen.x / w, (h - y) * screen.y / h};
}

// The inverse of screenPoint: with the same sizes, (400, 900) leads back to (200, 150).
Vec2 Desktop::windowPoint(Vec2 screen) const {
  Vec2 size = ui::Screen::get().size();
  float w = static_cast<float>(window_->width()), h = static_cast<float>(window_->height());
  return {screen.x * w / size.x, h - screen.y * h / size.y};
}

// The recorder comes first because it looks up the widget under the point itself, and must do so
// before the input has taken the event. The same order holds in move and up.
void Desktop::down(int pointer, Vec2 at) {
  if (recorder_) recorder_->pointerDown(pointer, at, engine_.time().realtime());
  ui::Input::get().pointerDown(at, pointer);
}
void Desktop::move(int pointer, Vec2 at) {
  if (recorder_) recorder_->pointerMove(pointer, at, engine_.time().realtime());
  ui::Input::get().pointerMove(at, pointer);
}
void Desktop::up(int pointer, Vec2 at) {
  if (recorder_) recorder_->pointerUp(pointer, at, engine_.time().realtime());
  ui::Input::get().pointerUp(at, pointer);
}
void Desktop::key(ui::Key k, bool pressed) {
  if (recorder_) {
    if (pressed) recorder_->keyDown(k, engine_.time().realtime());
    else recorder_->keyUp(k, engine_.time().realtime());
  }
  if (pressed) ui::Input::get().keyDown(k);
  else ui::Input::get().keyUp(k);
}

// Gives a new finger the lowest free number, and later events of that finger the same one. With
// fingers on 1 and 2, lifting the first frees 1 for the next touch. A finger that got no number is
// not stored, so its moves and its release return -1 too and are ignored.
int Desktop::fingerPointer(long long finger, bool pressing) {
  if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
  if (!pressing) return -1;
  for (int pointer = 1; pointer <= kLastFinger; ++pointer) {
    bool taken = false;
    for (auto& [f, p] : fingers_) taken = taken || p == pointer;
    if (taken) continue;
    fingers_[finger] = pointer;
    return pointer;
  }
  return -1;  // more fingers than the game follows
}

bool Desktop::pollEvents() {
  // Done before the events are read, so their points are converted with the size the coming frame
  // will use.
  syncScreenSize();
  SDL_Event e;
  bool open = true;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL derives from touches are skipped here and below, as the finger
        // events already carry them.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          mouseDown_ = true;
          down(0, screenPoint(float(e.button.x), float(e.button.y)));
        }
        break;
      case SDL_MOUSEMOTION:
        // Motion counts only while the left button is held; hovering does not reach the game or a
        // recording.
        if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown_) move(0, screenPoint(float(e.motion.x), float(e.motion.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        // A release whose press was not seen here is dropped, which keeps downs and ups of pointer
        // 0 in pairs.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
          mouseDown_ = false;
          up(0, screenPoint(float(e.button.x), float(e.button.y)));
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        int pointer = fingerPointer(static_cast<long long>(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
        if (pointer < 0) break;
        Vec2 screen = ui::Screen::get().size();
        // SDL gives touch positions as fractions of the window from its top left, so no window
        // size is needed. On a screen 1000 pixels high, y = 0.25 becomes 750.
        Vec2 at{e.tfinger.x * screen.x, (1 - e.tfinger.y) * screen.y};
        if (e.type == SDL_FINGERDOWN) down(pointer, at);
        else if (e.type == SDL_FINGERMOTION) move(pointer, at);
        else {
          up(pointer, at);
          // Erased after the release has gone out, which frees the number for another finger.
          fingers_.erase(static_cast<long long>(e.tfinger.fingerId));
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // The system's key repeat is left out, so a held key arrives as one press and one release.
        if (e.key.repeat) break;
        // Handled by the window alone: F11 has no entry in keyOf, so neither its press nor its
        // release reaches the game.
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11) {
          window_->toggleFullscreen();
          break;
        }
        if (auto k = keyOf(e.key.keysym.scancode)) key(*k, e.type == SDL_KEYDOWN);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // One gamepad is used at a time; others that appear while it is open are ignored.
        if (!gamepad_) {
          gamepad_ = SDL_GameControllerOpen(e.cdevice.which);
          if (gamepad_) log::info("gamepad: ", SDL_GameControllerName(static_cast<SDL_GameController*>(gamepad_)));
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        // On removal `which` is an instance id, while on adding it is a device index, hence the
        // detour through the joystick to compare.
        if (gamepad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(
                            gamepad_))) == e.cdevice.which) {
          SDL_GameControllerClose(static_cast<SDL_GameController*>(gamepad_));
          gamepad_ = nullptr;
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        gamepadButton(e.cbutton.button);
        break;
      case SDL_CONTROLLERBUTTONUP:
        // Ends the Escape that gamepadButton pressed. The other buttons handled there act on the
        // press alone.
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B) key(ui::Key::Escape, false);
        break;
      default:
        break;
    }
  }
  // Runs after the queue is empty, so a pad opened or a slider selected by these events already
  // counts in this frame.
  gamepadFrame();
  return open;
}

void Desktop::gamepadButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_B:
      key(ui::Key::Escape, true);
      break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      selectSlider(-1);
      break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      selectSlider(1);
      break;
    case SDL_CONTROLLER_BUTTON_START: {
      // The pause button on the screen, clicked as a finger would, so it is recorded too.
      ui::Button* pause = nullptr;
      forEachWidget<ui::Button>(engine_, [&](ui::Button& b) {
        // Later matches replace earlier ones, so the topmost interactable button with "Pause" in
        // its name is taken.
        if (b.interactable && b.gameObject().name().find("Pause") != std::string::npos) pause = &b;
      });
      if (pause) {
        Vec2 at = ui::centreOf(pause->gameObject());
        // Uses pointer 8, apart from the fingers (1 to 7) and the slider gesture (9), so the click
        // cannot disturb a gesture in progress.
        down(kGamepadPointer - 1, at);
        up(kGamepadPointer - 1, at);
      }
      break;
    }
    default:
      break;
  }
}

void Desktop::selectSlider(int step) {
  std::vector<ui::Slider*> sliders;
  forEachWidget<ui::Slider>(engine_, [&](ui::Slider& s) {
    if (s.interactable) sliders.push_back(&s);
  });
  if (sliders.empty()) {
    selected_.reset();
  } else {
    auto it = std::find(sliders.begin(), sliders.end(), selected_.get());
    long n = static_cast<long>(sliders.size());
    // With no listed slider selected, the start is chosen so that a step forward lands on the
    // first and a step back on the last. For three sliders, forward gives -1 + 1 = 0 and back
    // gives 0 - 1 = -1, which the modulo below wraps to 2.
    long at = it == sliders.end() ? (step > 0 ? -1 : 0) : it - sliders.begin();
    selected_ = sliders[static_cast<std::size_t>(((at + step) % n + n) % n)];
  }
  renderer_->setHighlighted(selected_);
}

void Desktop::gamepadFrame() {
  auto* pad = static_cast<SDL_GameController*>(gamepad_);
  if (!pad) return;
  // Driving: the triggers (or the left stick's forward and back), the left stick steers.
  float forward = axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  // SDL's stick axes grow downwards, so pushing forward reads negative and is turned round. The
  // triggers win unless they cancel out or rest.
  if (forward == 0) forward = -axis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  float steer = axis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  float brake = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ? 1.0f : 0.0f;
  bool driving = forward != 0 || steer != 0 || brake != 0;
  // gamepadDrove_ lets one more frame through after the sticks come to rest. That frame sends
  // zeros, which stops the vehicle's inputs and ends the recorded drive step; after it an idle pad
  // leaves driving to the keyboard.
  if (driving || gamepadDrove_) {
    // Set before the frame, as an input script's drive step does, so a recording replays it.
    if (Ref<vehicle::Vehicle> machine = vehicle::current()) machine->setInputs(forward, brake, steer);
    if (recorder_) recorder_->drive(forward, brake, steer, engine_.time().realtime());
  }
  gamepadDrove_ = driving;

  // Sliders: the right stick moves the selected one as a finger dragging its handle.
  if (!selected_ && !gamepadSliding_) {
    float any = axis(pad, SDL_CONTROLLER_AXIS_RIGHTX) + axis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    // With nothing selected, the first push picks the first slider and can already move it in this
    // same frame.
    if (any != 0) selectSlider(1);
  }
  ui::Slider* slider = selected_.get();
  bool usable = slider && slider->isActiveAndEnabled() && slider->interactable;
  float push = 0;
  if (usable)
    push = slider->direction == ui::Slider::Direction::LeftToRight ? axis(pad, SDL_CONTROLLER_AXIS_RIGHTX)
                                                                    : -axis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
  // The gesture ends when the stick rests or the slider can no longer be used. In the second case
  // the pointer is let go where it last was, so that a press is not left open.
  if (gamepadSliding_ && (!usable || push == 0)) {
    gamepadSliding_ = false;
    up(kGamepadPointer, usable ? slider->screenPointFor(gamepadValue_) : ui::Input::get().pointerPosition(kGamepadPointer));
    return;
  }
  if (!usable || push == 0) return;
  float range = slider->maxValue - slider->minValue;
  if (!gamepadSliding_) {
    gamepadSliding_ = true;
    // The gesture starts at the slider's present value, so pressing does not make the handle jump.
    // From here the value is summed up in gamepadValue_ and not read back from the slider.
    gamepadValue_ = slider->value();
    down(kGamepadPointer, slider->screenPointFor(gamepadValue_));
  }
  // A full push on a range of 10 in a frame of 1/60 s moves 10 / 60 / 1.5 = 0.11, so the whole
  // range takes 90 frames. A frame length of zero is replaced by 1/60 s.
  float step = push * range * static_cast<float>(engine_.time().unscaledDeltaTime() > 0 ? engine_.time().unscaledDeltaTime() : 1.0 / 60) /
               kSliderSweepSeconds;
  // A slider may have its minimum above its maximum; std::clamp needs its bounds in order.
  float low = std::min(slider->minValue, slider->maxValue), high = std::max(slider->minValue, slider->maxValue);
  gamepadValue_ = std::clamp(gamepadValue_ + step, low, high);
  move(kGamepadPointer, slider->screenPointFor(gamepadValue_));
}

void Desktop::captureNextFrame(std::optional<std::filesystem::path> file) {
  capturePending_ = true;
  captureFile_ = std::move(file);
  // Clearing the old picture lets captured() tell whether the requested frame has been drawn yet.
  captured_.reset();
}

void Desktop::captureAtGameTime(double seconds, std::filesystem::path file) {
  captureAt_ = seconds;
  captureFile_ = std::move(file);
  captured_.reset();
}

void Desktop::draw() {
  // Frame steps of 1/60 s do not sum to round seconds exactly.
  if (captureAt_ && engine_.time().time() + 1e-9 >= *captureAt_) {
    captureAt_.reset();
    capturePending_ = true;
  }
  // A pending capture draws its frame even while drawing is switched off.
  if (!drawing_ && !capturePending_) return;
  int w = window_->pixelWidth(), h = window_->pixelHeight();
  renderer_->draw(engine_, w, h);
  if (capturePending_) {
    capturePending_ = false;
    // Read before the swap, since the back buffer's contents are undefined after it.
    captured_ = renderer_->readPixels(w, h);
    if (captureFile_) {
      render::writePng(*captureFile_, *captured_);
      log::info("screenshot ", captureFile_->string(), " (", w, "x", h, ")");
    }
  }
  window_->swap();
}

}  // namespace engine::platform
