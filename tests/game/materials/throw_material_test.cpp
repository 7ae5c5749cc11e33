/*
 * Checks pieces that a wheel rolls over: the entry disables the piece's collider, and after a wait
 * the mesh is shown, the static throwMaterial::count goes up and the piece grows. Reaching 25
 * reports the zone's task. The count is shared between pieces and is back at 0 once the next zone
 * has become current. Tests set wheel after playLevel(), and step once after building the pieces,
 * before any roll-over.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "game/materials/throw_material.h"
#include "tests/game/materials/work_fixture.h"

using engine::GameObject;

namespace {

class ThrowMaterialTest : public gameplay_test::WorkTest {
 protected:
  // Set in the constructor so it is in place before a test calls playLevel(); with three tasks,
  // two finished zones still leave a current task, index 2.
  ThrowMaterialTest() { shape.tasks = 3; }

  // `n` hidden pieces at Y scale 0 under `zone`.
  std::vector<game::throwMaterial*> zoneOf(GameObject& zone, int n) {
    std::vector<game::throwMaterial*> pieces;
    for (int i = 0; i < n; ++i) {
      GameObject& piece = make("Piece " + std::to_string(i), &zone);
      piece.transform().setLocalScale({1, 0, 1});
      auto& volume = piece.addComponent<engine::physics::BoxCollider>();
      volume.setTrigger(true);
      // Hides the piece while its object stays active, so its trigger can still receive the wheel.
      piece.addComponent<engine::render::MeshRenderer>().setEnabled(false);
      pieces.push_back(&piece.addComponent<game::throwMaterial>());
    }
    return pieces;
  }
  void rollOver(const std::vector<game::throwMaterial*>& pieces, int from, int to) {
    for (int i = from; i < to; ++i) pieces.at(i)->onTriggerEnter(*wheel);
  }
  // Long enough for a piece rolled over now to appear and finish growing.
  void letGrow() {
    step(70);  // the 1.15 s wait
    // More than the 31 frames a piece grows for.
    step(40);
  }

  engine::physics::BoxCollider* wheel = nullptr;
};

TEST_F(ThrowMaterialTest, APieceAppearsAfterItsWaitAndGrowsOnThirtyOneFramesOnce) {
  playLevel();
  wheel = &volume("Wheel FL", "Wheel");
  auto pieces = zoneOf(object(levelPart(0, "Task 0")), 1);
  step();
  GameObject& piece = pieces[0]->gameObject();
  auto& mesh = *piece.getComponent<engine::render::MeshRenderer>();

  pieces[0]->onTriggerEnter(volume("Chassis", "Player"));
  EXPECT_TRUE(piece.getComponent<engine::physics::BoxCollider>()->enabled()) << "only wheels count";
  // A real wheel, on a body, rolls over the piece.
  GameObject& tyre = make("Wheel FL");
  tyre.setTag("Wheel");
  tyre.transform().setPosition({0, 40, 0});
  tyre.addComponent<engine::physics::Rigidbody>().setKinematic(true);
  tyre.addComponent<engine::physics::BoxCollider>().setTrigger(true);
  // Moving the tyre away again makes a later pass a fresh entry, not a continued overlap.
  auto rollTyreOver = [&] {
    tyre.transform().setPosition(piece.transform().position());
    step(3);
    tyre.transform().setPosition({0, 40, 0});
    step(3);
  };
  rollTyreOver();
  EXPECT_FALSE(piece.getComponent<engine::physics::BoxCollider>()->enabled());
  // The wait began during the roll-over's own steps, so 62 more end just before it does.
  step(62);
  EXPECT_FALSE(mesh.enabled());
  EXPECT_EQ(game::throwMaterial::count, 0);
  ASSERT_TRUE(stepUntil([&] { return mesh.enabled(); }, 5));
  EXPECT_EQ(game::throwMaterial::count, 1);
  EXPECT_FLOAT_EQ(piece.transform().localScale().y, 0.005f) << "the first growth step comes with the showing";
  // Starts at 1 because the first growth step came with the showing; the frame that leaves the
  // scale unchanged is not counted.
  int frames = 1;
  float last = piece.transform().localScale().y;
  while (true) {
    step();
    if (piece.transform().localScale().y == last) break;
    last = piece.transform().localScale().y;
    ++frames;
  }
  EXPECT_EQ(frames, 31);
  rollTyreOver();
  letGrow();
  EXPECT_EQ(game::throwMaterial::count, 1) << "a second roll-over changes nothing";
  EXPECT_EQ(reports(), 0);
}

TEST_F(ThrowMaterialTest, TwentyFourPiecesReportNothingAndTheTwentyFifthReports) {
  playLevel();
  wheel = &volume("Wheel FL", "Wheel");
  auto pieces = zoneOf(object(levelPart(0, "Task 0")), 25);
  step();
  rollOver(pieces, 0, 24);
  letGrow();
  EXPECT_EQ(game::throwMaterial::count, 24);
  EXPECT_EQ(reports(), 0);
  rollOver(pieces, 24, 25);
  letGrow();
  EXPECT_EQ(reports(), 1);
}

// Every piece that finishes growing past the 25th used to report again; each zone's task
// is reported once, and the next zone's start begins a new count.
TEST_F(ThrowMaterialTest, EachZoneReportsItsTaskOnceHoweverManyPiecesGrowPastTheCount) {
  playLevel();
  wheel = &volume("Wheel FL", "Wheel");
  auto first = zoneOf(object(levelPart(0, "Task 0")), 30);
  auto second = zoneOf(object(levelPart(0, "Task 1")), 30);
  step();

  // Five pieces beyond the 25th are growing at the same time, and they must neither report again
  // nor count towards the next zone.
  rollOver(first, 0, 30);
  letGrow();
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(level().currentTask(), 1) << "the second zone is the current task now";
  EXPECT_EQ(game::throwMaterial::count, 0) << "the second zone's pieces started afresh";

  // Two past the 25 needed, so this zone too is tested for a repeated report.
  rollOver(second, 0, 27);
  letGrow();
  EXPECT_EQ(reports(), 2);
  EXPECT_EQ(level().currentTask(), 2);
}

}  // namespace
