/*
 * Checks the static Sounds store and the clips it hands out: the shipped sounds.json, reloading,
 * samples made late, loop ends, load errors and scene fields that name a sound. The reload and
 * error tests write JSON into the fixture's temporary folder and load it; the reload test compares
 * clip pointers to tell a kept clip from a new one. The store outlives a single test, so the
 * fixture empties it after each one.
 */
#include "engine/audio/sounds.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/audio/register.h"
#include "engine/audio/source.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using namespace engine::audio;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::filesystem::path kShipped = std::filesystem::path(GROUNDWORK_CONTENT_DIR) / "sounds.json";

// Gives the largest sample by absolute value, so negative swings count too; a clip with no samples
// gives 0.
float peakOf(const Clip& clip) {
  float peak = 0;
  for (float s : clip.samples()) peak = std::max(peak, std::abs(s));
  return peak;
}

class SoundsTest : public testing::Test {
 protected:
  ~SoundsTest() override { Sounds::clear(); }
  std::filesystem::path write(const std::string& text) {
    auto path = temp_ / "sounds.json";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Each call overwrites the file of the call before.
    std::ofstream(path) << text;
    return path;
  }
  testing_support::TempFolder temp_;
};

TEST_F(SoundsTest, ShippedFileHasEverySoundTheGamePlays) {
  Sounds::load(kShipped);
  struct Case {
    const char* name;
    bool loop;
  };
  const Case cases[] = {
      {"buttonClick", false},
      {"playButton", false},
      {"machineSelected", false},
      {"menuMusic", true},
      {"gamePlayMusic", true},
      {"levelComplete", false},
      {"levelFailed", false},
      {"lifterMoving", true},
      {"craneArmWorking", true},
      {"craneArmPicker", true},
      {"concreteBlockDropping", false},
      {"singleStonePicking", false},
      {"stoneDropping", false},
      {"bricksPicking", false},
      {"concreteDropping", false},
      {"concretePicking", false},
      {"containerAttach", false},
      {"containerDropping", false},
      {"gravelDropping", false},
      {"gravelPicking", false},
      {"hammerHit", false},
      {"contact", false},
      {"shovelPicking", false},
      {"shovelDropping", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipRef clip = Sounds::find(c.name);
    // An assertion rather than an expectation, because the checks below dereference the clip; a
    // missing name ends the test here.
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->length(), 0.0);
    EXPECT_GT(peakOf(*clip), 0.05f) << "audible";
    EXPECT_EQ(clip->loop(), c.loop);
  }
}

TEST_F(SoundsTest, ReloadingMakesOnlyTheSoundsWhoseDescriptionChanged) {
  auto first = write(R"({"beep": {"notes": 440, "length": 0.1}, "hum": {"notes": 110, "length": 0.2}})");
  Sounds::load(first);
  ClipRef beep = Sounds::find("beep"), hum = Sounds::find("hum");
  // Only hum's notes differ from the first text, 220 instead of 110, so beep must come back as the
  // same object and hum as another.
  auto second = write(R"({"beep": {"notes": 440, "length": 0.1}, "hum": {"notes": 220, "length": 0.2}})");
  Sounds::load(second);
  EXPECT_EQ(Sounds::find("beep"), beep) << "the same description, the same clip";
  ASSERT_NE(Sounds::find("hum"), hum);
  EXPECT_NE(Sounds::find("hum")->samples(), hum->samples()) << "a new pitch is a new sound";

  // The same path each time: only the text tells the versions apart.
  ClipRef newHum = Sounds::find("hum");
  Sounds::clear();
  // Nothing was written since the last load, so the file still holds the version with hum at 220.
  Sounds::load(second);
  EXPECT_EQ(Sounds::find("hum"), newHum) << "the same text again brings back the same clips";
  Sounds::load(write(R"({"beep": {"notes": 440, "length": 0.1}})"));
  EXPECT_FALSE(Sounds::find("hum")) << "a sound no longer in the file is gone";
  EXPECT_EQ(Sounds::find("beep"), beep);
}

// Loaded sounds make their samples only when something mixes them; until then their
// length must already be what the samples will be.
TEST_F(SoundsTest, ClipMadeLaterHasTheLengthAndSamplesOfOneMadeNow) {
  // The cases cover one note, several notes, a loop with noise, and noise shorter than one sample:
  // 0.00002 s at 22050 samples per second is 0.44 of a sample.
  for (const ClipDesc& d : {ClipDesc{.notes = {440}, .length = 0.1f},
                            ClipDesc{.notes = {220, 330, 440}, .length = 0.35f},
                            ClipDesc{.notes = {113.3f}, .noise = 0.3f, .length = 0.5f, .loop = true},
                            ClipDesc{.noise = 1, .length = 0.00002f}}) {
    Clip now = Clip::synthesize("a", d);
    Clip later("a", d);
    // Copied before any samples exist. The length checks also come before the first samples() call
    // on either object, so they test the length worked out from the description alone.
    const Clip copy = later;
    EXPECT_EQ(later.frameCount(), now.samples().size()) << d.length;
    EXPECT_EQ(later.length(), now.length());
    EXPECT_EQ(copy.samples(), now.samples()) << d.length;
    EXPECT_EQ(later.samples(), now.samples()) << "a copy made them for both";
  }
}

TEST_F(SoundsTest, LoopedClipEndsWhereItBegins) {
  ClipDesc d;
  d.notes = {113.3f};  // not a whole number of cycles per second until nudged
  d.envelope = {0, 0, 1, 0};
  d.length = 1;
  d.loop = true;
  Clip clip = Clip::synthesize("hum", d);
  const auto& s = clip.samples();
  float largestStep = 0;
  for (std::size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
  // When the loop wraps, the last sample is followed by the first. That jump may be at most 1%
  // above the largest step inside the clip: a largest step of 0.03 allows 0.0303, and a bigger
  // jump would be heard as a click.
  EXPECT_LE(std::abs(s.front() - s.back()), largestStep * 1.01f);
}

TEST_F(SoundsTest, BadFileReportsEveryFaultWithFileEntryAndField) {
  auto path = write(R"({
    // comments are allowed
    "ok": {"notes": 440, "length": 0.1},
    "noLength": {"notes": 440},
    "badWave": {"wave": "organ", "notes": [440, "high"], "length": 1},
    "badEnvelope": {"noise": 1, "length": 1, "envelope": {"attack": -1, "hold": 2}},
    "silent": {"length": 1, "volume": 3},
    "typo": {"notes": 440, "length": 1, "lenght": 2}
  })");
  // Put in before the failing load, so that finding it afterwards shows the store was not emptied
  // or replaced.
  Sounds::add("kept", ClipDesc{.notes = {440}, .length = 0.1f});
  try {
    Sounds::load(path);
    FAIL() << "expected an error";
  } catch (const SoundFileError& e) {
    std::string f = path.string() + ": sound ";
    // Five bad entries give eight errors, since badWave, badEnvelope and silent have two each.
    // Loading must therefore go on past the first fault, and the order of the reports does not
    // matter.
    EXPECT_THAT(e.errors(),
                testing::UnorderedElementsAre(
                    f + "\"noLength\": field \"length\": missing; give the length in seconds",
                    HasSubstr(f + "\"badWave\": field \"wave\": expected one of"),
                    f + "\"badWave\": field \"notes[1]\": expected a number, got the text \"high\"",
                    f + "\"badEnvelope\": field \"envelope.hold\": unknown field",
                    HasSubstr(f + "\"badEnvelope\": field \"envelope.attack\": expected a number from 0"),
                    f + "\"silent\": makes no sound: give \"notes\" or \"noise\"",
                    HasSubstr(f + "\"silent\": field \"volume\": expected a number from 0 to 1"),
                    f + "\"typo\": field \"lenght\": unknown field"));
  }
  EXPECT_TRUE(Sounds::find("kept")) << "a failed load leaves the loaded sounds alone";
  // This entry is valid, yet it must be absent: one bad entry keeps the whole file out.
  EXPECT_FALSE(Sounds::find("ok"));

  auto broken = write("{\"a\": ");
  // The inner catch looks at the message, then rethrows so that the macro still sees the exception
  // and its type.
  EXPECT_THROW(
      {
        try {
          Sounds::load(broken);
        } catch (const SoundFileError& e) {
          EXPECT_THAT(e.what(), HasSubstr(broken.string() + ": malformed JSON"));
          throw;
        }
      },
      SoundFileError);

  // A second entry of the same name would silently replace the first.
  auto twice = write(R"({"beep": {"notes": 440, "length": 0.1}, "beep": {"notes": 880, "length": 0.1}})");
  try {
    Sounds::load(twice);
    FAIL() << "expected an error";
  } catch (const SoundFileError& e) {
    EXPECT_THAT(e.what(), HasSubstr(twice.string() + ": the key \"beep\" appears twice"));
  }
  std::filesystem::remove(path);
  std::filesystem::remove(broken);
}

TEST_F(SoundsTest, SceneFieldNamesASound) {
  // The lookup below needs SoundSource to be registered first.
  registerTypes();
  Sounds::add("beep", ClipDesc{.notes = {440}, .length = 0.1f});
  const FieldInfo* clip = TypeRegistry::find("SoundSource")->field("clip");
  ASSERT_TRUE(clip);
  Source source;
  // A setter returns an empty string when it succeeds and the error text when it fails.
  EXPECT_EQ(clip->set(source, Value::makeString("beep")), "");
  ASSERT_TRUE(source.clip);
  EXPECT_EQ(source.clip->name(), "beep");
  EXPECT_THAT(clip->set(source, Value::makeString("boop")), HasSubstr("no sound named \"boop\""));
}

}  // namespace
