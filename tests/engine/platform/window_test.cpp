// The desktop window under a virtual display: what it draws, what it takes in, and that a
// session recorded in it replays headless. The frames here are not paced and most are not
// drawn, so the sessions run at nearly the headless speed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/core/engine.h"
#include "engine/device/prefs.h"
#include "engine/platform/desktop.h"
#include "engine/platform/session_recorder.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/services/analytics.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "game/panels/register.h"
#include "support/engine_fixture.h"
#include "support/temp_folder.h"

namespace {

using engine::Vec2;
using engine::platform::Desktop;
using engine::render::Picture;

struct Rgb {
  int r, g, b;
};
// The picture's pixel at screen point `p` (origin bottom-left, as the canvases place things).
Rgb at(const Picture& pic, Vec2 p) {
  int x = std::clamp(static_cast<int>(p.x), 0, pic.width - 1);
  int y = std::clamp(pic.height - 1 - static_cast<int>(p.y), 0, pic.height - 1);
  const std::uint8_t* px = &pic.rgba[(static_cast<std::size_t>(y) * pic.width + x) * 4];
  return {px[0], px[1], px[2]};
}
bool near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::string str(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

void pushMouse(Uint32 type, Vec2 window) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = static_cast<Sint32>(window.x);
  e.button.y = static_cast<Sint32>(window.y);
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}
void pushKey(Uint32 type, SDL_Scancode code) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

engine::platform::DesktopOptions smallWindow() {
  engine::platform::DesktopOptions d;
  d.window.width = 640;
  d.window.height = 360;
  d.window.vsync = false;
  d.sound = false;
  d.pictures = engine::content::ContentFolder::defaultRoot() / "pictures";
  return d;
}

// A code scene: a camera looking at a red cube over a grey floor, and a green button.
class WindowTest : public testing_support::EngineTest {
 protected:
  engine::ui::Button& buildScene() {
    engine::render::Materials::add({"testRed", {0.9f, 0.1f, 0.1f, 1}});
    engine::render::Materials::add({"testFloor", {0.5f, 0.5f, 0.5f, 1}});
    auto& cam = make("Camera");
    cam.setTag("MainCamera");
    cam.transform().setLocalPosition({0, 1.5f, -5});
    cam.addComponent<engine::render::Camera>();
    auto& cube = make("Cube");
    cube.transform().setLocalPosition({0, 1.5f, 0});
    auto& mr = cube.addComponent<engine::render::MeshRenderer>();
    mr.material = engine::render::Material::find("testRed");
    auto& floor = make("Floor");
    floor.transform().setLocalScale({40, 1, 40});
    auto& fr = floor.addComponent<engine::render::MeshRenderer>();
    fr.mesh = engine::render::Mesh::Plane;
    fr.material = engine::render::Material::find("testFloor");

    auto& canvas = make("Canvas");
    canvas.addComponent<engine::ui::Canvas>().referenceSize = {1920, 1080};
    auto& play = make("Play", &canvas);
    auto& rect = play.addComponent<engine::ui::Rect>();
    rect.setAnchor({0.2f, 0.2f});
    rect.size = {400, 200};
    play.addComponent<engine::ui::Image>().color = {0.1f, 0.8f, 0.2f, 1};
    return play.addComponent<engine::ui::Button>();
  }

  // One frame, drawn and kept.
  Picture drawnFrame(Desktop& desktop) {
    desktop.captureNextFrame();
    EXPECT_TRUE(desktop.pollEvents());
    engine.frame();
    EXPECT_TRUE(desktop.captured().has_value());
    return desktop.captured() ? *desktop.captured() : Picture{};
  }
};

TEST_F(WindowTest, DrawsTheSkyTheLitMeshesAndTheButtonInItsLooks) {
  engine::ui::Button& button = buildScene();
  Desktop desktop(engine, smallWindow());
  ASSERT_EQ(engine::ui::Screen::get().width(), desktop.window().pixelWidth());
  Vec2 centre = engine::ui::centreOf(button.gameObject());

  Picture pic = drawnFrame(desktop);
  ASSERT_EQ(pic.width, desktop.window().pixelWidth());
  Rgb sky = at(pic, {float(pic.width) / 2, float(pic.height) - 2});
  Rgb cube = at(pic, {float(pic.width) / 2, float(pic.height) / 2});
  EXPECT_GT(sky.b, sky.r + 20) << "sky " << str(sky);
  EXPECT_GT(cube.r, cube.g + 60) << "cube " << str(cube);
  EXPECT_TRUE(near(at(pic, centre), {26, 204, 51})) << "button " << str(at(pic, centre));

  // Held down by the mouse, the button darkens; let go, it is back; switched off, it fades.
  Vec2 window = desktop.windowPoint(centre);
  pushMouse(SDL_MOUSEBUTTONDOWN, window);
  Rgb pressed = at(drawnFrame(desktop), centre);
  EXPECT_TRUE(button.held());
  EXPECT_LT(pressed.g, 204 - 30) << "pressed " << str(pressed);
  pushMouse(SDL_MOUSEBUTTONUP, window);
  EXPECT_TRUE(near(at(drawnFrame(desktop), centre), {26, 204, 51}));
  button.interactable = false;
  Rgb off = at(drawnFrame(desktop), centre);
  EXPECT_LT(off.g, 204 - 60) << "not interactable " << str(off);
}

TEST_F(WindowTest, MissingPicturesAreReportedOnceByFileAndDrawnPlain) {
  engine::ui::Button& button = buildScene();
  button.gameObject().getComponent<engine::ui::Image>()->picture = "noSuchPicture";
  Desktop desktop(engine, smallWindow());
  Picture first = drawnFrame(desktop);
  drawnFrame(desktop);
  int reports = 0;
  for (auto& line : log->errors())
    if (line.find("noSuchPicture.png") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(near(at(first, engine::ui::centreOf(button.gameObject())), {26, 204, 51}));
}

// A virtual gamepad (SDL's own, with the standard mapping): the right stick drags the
// highlighted slider as a finger would, the shoulder buttons pick the next one, Start
// clicks the pause button and B is the back key.
TEST_F(WindowTest, TheGamepadMovesTheSelectedSliderPausesAndGoesBack) {
  auto& canvas = make("Canvas");
  canvas.addComponent<engine::ui::Canvas>();
  std::vector<engine::ui::Slider*> sliders;
  for (float y : {200.0f, -200.0f}) {
    auto& o = make(y > 0 ? "Boom" : "Bucket", &canvas);
    auto& rect = o.addComponent<engine::ui::Rect>();
    rect.position = {0, y};
    rect.size = {600, 80};
    sliders.push_back(&o.addComponent<engine::ui::Slider>());
  }
  auto& pause = make("PauseButton", &canvas);
  auto& pauseRect = pause.addComponent<engine::ui::Rect>();
  pauseRect.setAnchor({1, 1});
  pauseRect.pivot = {1, 1};
  int pauses = 0;
  pause.addComponent<engine::ui::Button>().onClick.add([&] { ++pauses; });
  Desktop desktop(engine, smallWindow());

  SDL_VirtualJoystickDesc pad{};
  pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  pad.naxes = SDL_CONTROLLER_AXIS_MAX;
  pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  int index = SDL_JoystickAttachVirtualEx(&pad);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(desktop.pollEvents());
      engine.frame();
    }
  };
  auto button = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(stick, b, 1);
    frames(1);
    SDL_JoystickSetVirtualButton(stick, b, 0);
    frames(1);
  };
  frames(2);  // the window takes the gamepad in

  // Full right for half a second: the first slider moves a third of its range (its whole
  // range takes 1.5 s), then the stick is let go and the gesture ends.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  frames(30);
  EXPECT_TRUE(sliders[0]->held());
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  frames(2);
  EXPECT_FALSE(sliders[0]->held());
  EXPECT_NEAR(sliders[0]->value(), 1.0f / 3, 0.05f);
  EXPECT_EQ(sliders[1]->value(), 0);

  button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  frames(120);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  frames(2);
  EXPECT_EQ(sliders[1]->value(), 1) << "held at the end of its range";
  EXPECT_NEAR(sliders[0]->value(), 1.0f / 3, 0.05f);

  button(SDL_CONTROLLER_BUTTON_START);
  frames(1);
  EXPECT_EQ(pauses, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
  frames(1);
  EXPECT_TRUE(engine::ui::Input::get().keyHeld(engine::ui::Key::Escape));
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 0);
  frames(1);
  EXPECT_FALSE(engine::ui::Input::get().keyHeld(engine::ui::Key::Escape));

  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
}

// The game played in the window from synthetic window events on a fresh data folder: the
// mouse accepts the privacy terms, presses Play, picks the loader and its level 1 and
// confirms the story; then the arrow key is held until the level is complete.
class SessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::content::registerEngineTypes();
    game::registerTypes();
  }

  struct Outcome {
    int status = -1;
    std::string transcript;
    std::vector<std::string> analytics;
  };

  static Outcome run(const engine::content::RunOptions& r) {
    Outcome out;
    engine::services::AnalyticsRecorder analytics;
    std::ostringstream transcript;
    out.status = engine::content::runHeadless(r, transcript);
    out.transcript = transcript.str();
    out.analytics = analytics.summaries();
    return out;
  }

  static std::string lineWith(const std::string& transcript, const std::string& text) {
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) return line;
    return {};
  }

  // Clicks the buttons in turn with the mouse, each half a second after it can be used,
  // then holds the up arrow. `onReady` sees each button just before it is pressed.
  struct Player {
    std::vector<std::string> buttons;
    std::function<void(const std::string& path, engine::Engine&)> onReady;
    std::size_t next = 0;
    std::uint64_t readySince = 0, pressedAt = 0;
    bool driving = false;
    Vec2 point{};

    void beforeFrame(engine::Engine& e, Desktop& desktop) {
      std::uint64_t frame = e.frameCount();
      if (next == buttons.size()) {
        if (!driving) pushKey(SDL_KEYDOWN, SDL_SCANCODE_UP);
        driving = true;
        return;
      }
      if (pressedAt) {
        if (frame >= pressedAt + 2) {
          pushMouse(SDL_MOUSEBUTTONUP, point);
          ++next;
          pressedAt = readySince = 0;
        }
        return;
      }
      engine::GameObject* o = e.findByPath(buttons[next]);
      auto* b = o ? o->getComponent<engine::ui::Button>() : nullptr;
      // Ready when it can be used and some point of it is not covered (by an ad's overlay
      // or banner, say).
      std::optional<Vec2> free;
      if (b && b->isActiveAndEnabled() && b->interactable) {
        engine::ui::ScreenRect rect = o->getComponent<engine::ui::Rect>()->screenRect();
        for (float up : {0.5f, 0.8f, 0.2f}) {
          Vec2 p{rect.x + rect.width / 2, rect.y + rect.height * up};
          if (engine::ui::Input::get().targetAt(p) == b) {
            free = p;
            break;
          }
        }
      }
      if (!free) {
        readySince = 0;
        return;
      }
      if (!readySince) readySince = frame;
      if (frame < readySince + 30) return;
      if (onReady) onReady(buttons[next], e);
      point = desktop.windowPoint(*free);
      pushMouse(SDL_MOUSEBUTTONDOWN, point);
      pressedAt = frame;
    }
  };

  testing_support::TempFolder temp;
};

TEST_F(SessionTest, FromTheMainMenuToTheEndOfLevel1AndTheRecordingReplaysHeadlessTheSame) {
  testing_support::writeWholeFile(temp / "start.json", R"({
    "setup": {"fromMenu": true},
    "steps": [{"do": "waitForLog", "text": "Level Complete ", "timeout": 90}]
  })");
  std::unique_ptr<Desktop> desktop;
  engine::platform::SessionRecorder recorder("", true);
  std::optional<Picture> menu, machine;
  Vec2 playCentre{};
  std::uint64_t drivingFrom = 0;
  Player player;
  player.buttons = {"Panels/PrivacyPanel/Accept", "Menu/Play", "Canvas/Cards/Loader", "Canvas/Levels/Level 1",
                    "Panels/StoryPanel/OkButton"};
  player.onReady = [&](const std::string& path, engine::Engine& e) {
    if (path == "Menu/Play") {
      desktop->captureNextFrame();
      playCentre = engine::ui::centreOf(*e.findByPath(path));
    }
  };

  engine::content::RunOptions r;
  r.script = temp / "start.json";
  r.prepare = [&](engine::Engine& e) {
    // Ad banners keep their size in pixels; in a small window one covers the level buttons.
    engine::platform::DesktopOptions d = smallWindow();
    d.window.width = 1280;
    d.window.height = 720;
    desktop = std::make_unique<Desktop>(e, d);
    desktop->record(&recorder);
  };
  r.frame = [&](engine::Engine& e) {
    player.beforeFrame(e, *desktop);
    if (player.driving && !drivingFrom) drivingFrom = e.frameCount();
    bool shoot = drivingFrom && e.frameCount() == drivingFrom + 150;
    if (shoot) desktop->captureNextFrame(temp / "level1.png");
    if (!desktop->pollEvents()) return false;
    desktop->setDrawing(false);
    e.frame();
    if (desktop->captured() && !menu) menu = desktop->captured();
    if (shoot) machine = desktop->captured();
    return true;
  };
  r.finish = [&](engine::Engine& e) {
    pushKey(SDL_KEYUP, SDL_SCANCODE_UP);
    desktop->pollEvents();
    testing_support::writeWholeFile(temp / "recorded.json", recorder.script(e.time().realtime()));
    desktop.reset();
  };
  Outcome windowed = run(r);
  ASSERT_EQ(windowed.status, 0) << windowed.transcript;
  ASSERT_EQ(player.next, player.buttons.size());

  // The main menu was drawn: not one flat colour, and the Play button green in its place.
  ASSERT_TRUE(menu.has_value());
  Rgb play = at(*menu, playCentre);
  EXPECT_GT(play.g, play.r + 30) << "Play button " << str(play);
  EXPECT_GT(play.g, play.b + 30) << "Play button " << str(play);
  std::set<int> colours;  // on a coarse grid, in steps of 32 a channel
  for (int gy = 0; gy < 9; ++gy)
    for (int gx = 0; gx < 16; ++gx) {
      Rgb c = at(*menu, {(gx + 0.5f) * float(menu->width) / 16, (gy + 0.5f) * float(menu->height) / 9});
      colours.insert((c.r / 32) * 64 + (c.g / 32) * 8 + c.b / 32);
    }
  EXPECT_GE(colours.size(), 5u) << "the menu is more than one flat colour";

  // In the level, the chase camera shows the yellow machine in the middle of the window.
  ASSERT_TRUE(machine.has_value());
  EXPECT_TRUE(std::filesystem::exists(temp / "level1.png"));
  int yellow = 0;
  for (int y = machine->height / 3; y < machine->height * 5 / 6; ++y)
    for (int x = machine->width / 3; x < machine->width * 2 / 3; ++x) {
      Rgb c = at(*machine, {float(x), float(y)});
      if (c.r > 150 && c.g > 110 && c.b < 60) ++yellow;
    }
  EXPECT_GT(yellow, 200) << "yellow pixels of the loader in the middle of the picture";

  // The recording, replayed headless, completes the level in the same frame with the same
  // analytics events.
  std::string recorded = testing_support::readWholeFile(temp / "recorded.json");
  EXPECT_NE(recorded.find("\"click\",\"target\":\"Canvas/Cards/Loader\""), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("\"holdKey\",\"key\":\"Up\""), std::string::npos) << recorded;
  engine::content::RunOptions replay;
  replay.script = temp / "recorded.json";
  Outcome headless = run(replay);
  ASSERT_EQ(headless.status, 0) << headless.transcript;
  std::string done = lineWith(windowed.transcript, "info: Level Complete ");
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(lineWith(headless.transcript, "info: Level Complete "), done);
  EXPECT_FALSE(windowed.analytics.empty());
  EXPECT_EQ(headless.analytics, windowed.analytics);
}

}  // namespace
