#include "engine/ui/area2d.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::UiTest;

namespace {

// Notes "<own object> enter|exit <other object>".
class AreaProbe : public Component {
 public:
  explicit AreaProbe(std::vector<std::string>* journal) : journal_(journal) {}
  void onAreaEnter2D(Area2D& other) override { note("enter", other); }
  void onAreaExit2D(Area2D& other) override { note("exit", other); }
  bool throwOnEnter = false;

 private:
  void note(const char* what, Area2D& other) {
    journal_->push_back(gameObject().name() + " " + what + " " + other.gameObject().name());
    if (throwOnEnter && std::string(what) == "enter") throw std::runtime_error("card refused");
  }
  std::vector<std::string>* journal_;
};

class Area2DTest : public UiTest {
 protected:
  // A 300 x 300 centre area at (960, 540) and a 200 x 200 card left of it, on one row.
  Area2DTest() {
    GameObject& c = canvas("Canvas");
    centre = &area(c, "Centre", {960, 540}, {300, 300});
    card = &area(c, "Card", {300, 540}, {200, 200});
  }
  Area2D& area(GameObject& parent, std::string name, Vec2 at, Vec2 size) {
    GameObject& o = box(parent, std::move(name), at, size).gameObject();
    o.addComponent<AreaProbe>(&journal);
    return o.addComponent<Area2D>();
  }
  Rect& rectOfCard() { return *rectOf(card->gameObject()); }
  // Each move gets at least one physics step (two 1/60 s frames hold 0.033 s).
  void moveCardTo(float x) {
    rectOfCard().position.x = x;
    step(2);
  }
  using Pairs = std::set<std::pair<std::string, std::string>>;
  // Applies the journal's "A enter B" and "A exit B" lines to `heard`: each enter is new,
  // each exit ends a pair heard of.
  void hear(Pairs& heard) {
    for (auto& line : journal) {
      auto first = line.find(' ');
      bool enter = line.compare(first + 1, 5, "enter") == 0;
      std::string self = line.substr(0, first), other = line.substr(line.find(' ', first + 1) + 1);
      if (enter) EXPECT_TRUE(heard.insert({self, other}).second) << line;
      else EXPECT_EQ(heard.erase({self, other}), 1u) << line;
    }
  }
  static Pairs overlapsAmong(const std::vector<Area2D*>& crowd) {
    Pairs truth;
    for (Area2D* a : crowd)
      for (Area2D* b : crowd)
        if (a != b && a->overlaps(*b)) truth.insert({a->gameObject().name(), b->gameObject().name()});
    return truth;
  }
  Area2D* centre;
  Area2D* card;
};

TEST_F(Area2DTest, ACardMovingThroughTheCentreEntersOnceAndLeavesOnce) {
  std::vector<float> enteredAt, leftAt;
  for (float x = 300; x <= 1600; x += 10) {
    std::size_t before = journal.size();
    moveCardTo(x);
    if (journal.size() > before)
      (journal.back().find("enter") != std::string::npos ? enteredAt : leftAt).push_back(x);
  }
  EXPECT_THAT(journal,
              ElementsAre("Centre enter Card", "Card enter Centre", "Centre exit Card", "Card exit Centre"));
  // Edges meet at 710 and 1210; rectangles that only touch do not overlap.
  EXPECT_THAT(enteredAt, ElementsAre(720.0f));
  EXPECT_THAT(leftAt, ElementsAre(1210.0f));
}

TEST_F(Area2DTest, EventsWaitForAPhysicsStep) {
  rectOfCard().position.x = 960;
  engine.time().setTimeScale(0);
  step(5);
  EXPECT_THAT(journal, IsEmpty()) << "a frozen game takes no physics steps";
  engine.time().setTimeScale(1);
  step(2);
  EXPECT_THAT(journal, ElementsAre("Centre enter Card", "Card enter Centre"));
}

TEST_F(Area2DTest, SwitchingOffDeactivatingOrDestroyingEndsOverlapsWithoutExit) {
  moveCardTo(960);
  journal.clear();

  card->setEnabled(false);
  step(2);
  EXPECT_THAT(journal, IsEmpty());
  card->setEnabled(true);
  step(2);
  EXPECT_THAT(journal, ElementsAre("Centre enter Card", "Card enter Centre")) << "a new overlap on return";
  journal.clear();

  card->gameObject().setActive(false);
  step(2);
  EXPECT_THAT(journal, IsEmpty());
  card->gameObject().setActive(true);
  step(2);
  journal.clear();

  engine.destroy(card->gameObject());
  step(2);
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(Area2DTest, GrowingIntoTheAreaCountsAndAThrowingListenerDoesNotStopTheOthers) {
  moveCardTo(700);  // right edge at 800, 10 px short of the centre's left edge
  EXPECT_THAT(journal, IsEmpty());
  card->gameObject().getComponent<AreaProbe>()->throwOnEnter = true;
  card->transform().setLocalScale({1.2f, 1.2f, 1});  // a card growing under a tween
  step(2);
  EXPECT_THAT(journal, ElementsAre("Centre enter Card", "Card enter Centre"));
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_THAT(log->errors()[0], testing::HasSubstr("onAreaEnter2D"));
  EXPECT_THAT(log->errors()[0], testing::HasSubstr("Canvas/Card"));
}

// On entering, puts its object's rect back at x = 300 and notes where the rect then is.
class Bouncer : public Component {
 public:
  std::vector<float> leftEdges;
  void onAreaEnter2D(Area2D&) override {
    Rect& rect = *rectOf(gameObject());
    rect.position.x = 300;
    leftEdges.push_back(rect.screenRect().x);
  }
};

TEST_F(Area2DTest, AListenerThatMovesItsRectReadsItWhereItPutIt) {
  auto& bouncer = card->gameObject().addComponent<Bouncer>();
  moveCardTo(960);
  ASSERT_THAT(journal, ElementsAre("Centre enter Card", "Card enter Centre"));
  EXPECT_THAT(bouncer.leftEdges, ElementsAre(200.0f)) << "300 less half the card's width";
}

TEST_F(Area2DTest, ManyMovingAreasReportExactlyTheOverlapsThatBeginAndEnd) {
  // A crowd of cards on a seeded walk, some sharing their left edge; after every step the
  // pairs heard of so far must be exactly the pairs that overlap.
  GameObject& c = *engine.findByPath("Canvas");
  std::vector<Area2D*> crowd = {centre, card};
  for (int i = 0; i < 40; ++i) crowd.push_back(&area(c, "Crowd" + std::to_string(i), {0, 0}, {60, 60}));
  std::uint32_t seed = 7;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  Pairs heard;
  for (int round = 0; round < 30; ++round) {
    for (std::size_t i = 2; i < crowd.size(); ++i)
      rectOf(crowd[i]->gameObject())->position = {10 * next(60), 10 * next(30)};
    journal.clear();
    step(2);
    hear(heard);
    ASSERT_EQ(heard, overlapsAmong(crowd)) << "round " << round;
  }
}

TEST_F(Area2DTest, DriftingAreasThatComeAndGoEndTheirOverlapsInTheOrderTheyBegan) {
  // Cards drifting a few pixels a step, while cards are destroyed, added and lose their
  // rect: the pairs heard of must match the overlaps after every step, and the exits of one
  // step come in the order their overlaps began.
  GameObject& c = *engine.findByPath("Canvas");
  std::uint32_t seed = 11;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  std::vector<Area2D*> crowd = {centre, card};
  int made = 0;
  auto addCard = [&] {
    Vec2 at{static_cast<float>(100 + next(1700)), static_cast<float>(100 + next(800))};
    crowd.push_back(&area(c, "Drift" + std::to_string(made++), at, {90, 90}));
  };
  for (int i = 0; i < 40; ++i) addCard();

  Pairs heard;
  std::map<std::set<std::string>, int> beganAt;
  int began = 0;
  for (int round = 0; round < 200; ++round) {
    for (Area2D* a : crowd)
      if (Rect* r = rectOf(a->gameObject())) r->position = r->position + Vec2{next(21) - 10.0f, next(21) - 10.0f};
    if (round % 7 == 3) {  // its overlaps end without an exit
      std::size_t i = 2 + static_cast<std::size_t>(next(static_cast<int>(crowd.size()) - 2));
      std::string gone = crowd[i]->gameObject().name();
      engine.destroy(crowd[i]->gameObject());
      crowd.erase(crowd.begin() + static_cast<long>(i));
      std::erase_if(heard, [&](auto& p) { return p.first == gone || p.second == gone; });
    }
    if (round % 7 == 5) addCard();
    if (round % 23 == 9) engine.destroy(*rectOf(crowd[2 + static_cast<std::size_t>(round) % 20]->gameObject()));
    journal.clear();
    step(2);
    int lastExit = -1;
    for (auto& line : journal) {
      auto first = line.find(' ');
      bool enter = line.compare(first + 1, 5, "enter") == 0;
      std::string self = line.substr(0, first), other = line.substr(line.find(' ', first + 1) + 1);
      std::set<std::string> pair{self, other};
      if (enter) {
        EXPECT_TRUE(heard.insert({self, other}).second) << line;
        if (!beganAt.count(pair) || heard.count({other, self}) == 0) beganAt[pair] = began++;
      } else {
        EXPECT_EQ(heard.erase({self, other}), 1u) << line;
        EXPECT_GE(beganAt.at(pair), lastExit) << line << " in round " << round;
        lastExit = beganAt.at(pair);
      }
    }
    ASSERT_EQ(heard, overlapsAmong(crowd)) << "round " << round;
  }
}

TEST_F(Area2DTest, AnAreaPlacedAtNotANumberOverlapsNothingAndLeavesTheOthersAlone) {
  // A rect fed a NaN (a division by zero in game code) must not upset the order the others
  // are swept in: a row of cards overlapping their neighbours, one of them lost and found.
  GameObject& c = *engine.findByPath("Canvas");
  std::vector<Area2D*> crowd = {centre, card};
  for (int i = 0; i < 60; ++i)
    crowd.push_back(&area(c, "Row" + std::to_string(i), {static_cast<float>(30 * i), 200}, {50, 50}));
  Rect& lost = *rectOf(crowd[30]->gameObject());
  Pairs heard;
  for (int round = 0; round < 8; ++round) {
    lost.position.x = round % 2 ? std::numeric_limits<float>::quiet_NaN() : 30.0f * static_cast<float>(round);
    for (std::size_t i = 2; i < crowd.size(); ++i) rectOf(crowd[i]->gameObject())->position.y += 1;
    journal.clear();
    step(2);
    hear(heard);
    ASSERT_EQ(heard, overlapsAmong(crowd)) << "round " << round;
    if (round % 2) {
      EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](auto& p) { return p.first == "Row28"; }), 0)
          << "the lost card overlaps nothing";
    }
  }
}

}  // namespace
