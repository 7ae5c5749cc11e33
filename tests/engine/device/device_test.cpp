/*
 * Checks the device functions: network state, vibration, screen sleep, quitting and opening links.
 * Most calls are only recorded and logged, so the tests set a state or make a call and then read
 * it back along with the log. Links go further once a system opener is configured, for then a real
 * program is started and the tests read from a file which arguments reached it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/device/link_opener.h"
#include "engine/device/quit.h"
#include "engine/device/reachability.h"
#include "engine/device/screen_sleep.h"
#include "engine/device/vibration.h"
#include "tests/support/temp_folder.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine::device;
using testing_support::TempFolder;

class DeviceTest : public testing_support::EngineTest {};

TEST_F(DeviceTest, ReachabilitySwitchesAndReportsConnection) {
  EXPECT_EQ(reachability(), Reachability::ReachableViaLocalNetwork);
  EXPECT_TRUE(hasConnection());

  struct Case {
    Reachability set;
    bool connected;
    const char* logLine;
  };
  // The rows build on each other: every one differs from the state left by the row before,
  // beginning with the local network, so each call is a real change and logs one line.
  for (const Case& c : {Case{Reachability::NotReachable, false, "device: network none"},
                        Case{Reachability::ReachableViaMobileData, true, "device: network mobile"},
                        Case{Reachability::NotReachable, false, "device: network none"},
                        Case{Reachability::ReachableViaLocalNetwork, true, "device: network local"}}) {
    log->clear();
    setReachability(c.set);
    EXPECT_EQ(reachability(), c.set);
    EXPECT_EQ(hasConnection(), c.connected);
    EXPECT_EQ(log->texts(), std::vector<std::string>{c.logLine});
  }

  // Each engine is a fresh device: a test that went offline does not leave the next one so.
  setReachability(Reachability::NotReachable);
  engine::Engine next;
  EXPECT_TRUE(hasConnection());
}

TEST(Reachability, SettingNames) {
  EXPECT_EQ(parseReachability("none"), Reachability::NotReachable);
  EXPECT_EQ(parseReachability("mobile"), Reachability::ReachableViaMobileData);
  EXPECT_EQ(parseReachability("local"), Reachability::ReachableViaLocalNetwork);
  // Names must match exactly: a capital letter or a trailing space is enough to give no value.
  for (const char* bad : {"", "None", "offline", "local "})
    EXPECT_EQ(parseReachability(bad), std::nullopt) << bad;
  for (auto r : {Reachability::NotReachable, Reachability::ReachableViaMobileData,
                 Reachability::ReachableViaLocalNetwork})
    EXPECT_EQ(parseReachability(reachabilityName(r)), r);
}

TEST_F(DeviceTest, VibrationAndSleepTimeoutAreRecorded) {
  EXPECT_EQ(vibrationCount(), 0);
  vibrate();
  vibrate();
  EXPECT_EQ(vibrationCount(), 2);

  EXPECT_EQ(sleepTimeout(), SleepTimeout::SystemSetting);
  setSleepTimeout(SleepTimeout::NeverSleep);
  // Setting the same time-out again adds no log line, whereas each vibration is logged and
  // counted.
  setSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(sleepTimeout(), SleepTimeout::NeverSleep);
  EXPECT_EQ(log->texts(), (std::vector<std::string>{"device: vibrate", "device: vibrate",
                                                    "device: sleep time-out never sleep"}));
}

TEST_F(DeviceTest, QuitEndsTheGameAfterTheFrameWithOnQuit) {
  auto& probe = make("menu").addComponent<testing_support::Probe>(&journal);
  probe.onHook = [](const std::string& hook) {
    // Quitting from an update does not cut the frame short: late update still runs, and the quit
    // hook comes after it.
    if (hook == "update") quit();
  };
  step();
  EXPECT_TRUE(engine.quitting());
  EXPECT_EQ(journal, (std::vector<std::string>{"menu.create", "menu.enable", "menu.start", "menu.update",
                                               "menu.late", "menu.quit"}));
}

TEST_F(DeviceTest, LinkOpenerRecordsAndLogsWithoutRunningAnythingHeadless) {
  LinkOpener::open("market://details?id=com.example.groundwork");
  LinkOpener::open("https://example.com/privacy");
  EXPECT_EQ(LinkOpener::opened(), (std::vector<std::string>{"market://details?id=com.example.groundwork",
                                                            "https://example.com/privacy"}));
  // No opener exists until one is configured, so the calls above could only record and log.
  EXPECT_EQ(LinkOpener::systemOpener(), nullptr);
  EXPECT_TRUE(log->contains("device: open link market://details?id=com.example.groundwork"));
}

// What the opener program received, one entry per argument.
std::vector<std::string> receivedArguments(const std::filesystem::path& file) {
  std::vector<std::string> args;
  std::string text = testing_support::readWholeFile(file);
  // Every argument ends in a zero byte, which cannot occur inside an argument, so spaces and line
  // breaks survive the split. For "a b\0c\0" the result is "a b" and "c"; text after the last zero
  // byte is left out.
  for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    args.push_back(text.substr(start, end - start));
  return args;
}

TEST_F(DeviceTest, SystemOpenerPassesTheAddressAsOneArgumentWithoutAShell) {
  TempFolder folder;
  const auto received = folder / "received";
  // Nothing creates this file except a shell that acts on one of the addresses below.
  const std::string trap = (folder / "shell-ran").string();
  LinkOpener::useSystemOpener({PRINT_ARGS_PROGRAM, received.string()});

  // A shell would run, redirect, split, unquote or expand most of these. The last one has a dash
  // inside but not at its start, so it is passed on and not refused as an option.
  const std::vector<std::string> addresses = {
      "market://details?id=com.example.groundwork",
      "https://example.com/privacy?a=1&b=2#top",
      "x; touch " + trap,
      "$(touch " + trap + ")",
      "`touch " + trap + "`",
      "x | touch " + trap,
      "x && touch " + trap + " &",
      "> " + trap,
      "'single' \"double\" \\back",
      "spaces  and\ttabs\nand a line break",
      "*",
      "~",
      "x -h",
  };
  for (const std::string& address : addresses) {
    // Removes the last round's output, so an opener that failed to start could not pass on an old
    // file.
    std::filesystem::remove(received);
    LinkOpener::open(address);
    // The program runs beside the test; reading before it has ended could find the file missing or
    // half written.
    LinkOpener::systemOpener()->waitAll();
    EXPECT_EQ(receivedArguments(received), std::vector<std::string>{address});
  }
  EXPECT_FALSE(std::filesystem::exists(trap));
  EXPECT_EQ(LinkOpener::opened(), addresses);
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(DeviceTest, SystemOpenerThatCannotStartSaysSo) {
  LinkOpener::useSystemOpener({"groundwork-no-such-opener"});
  LinkOpener::open("https://example.com/privacy");
  // The address is recorded even though the program cannot be started; the failure shows only in
  // the log.
  EXPECT_EQ(LinkOpener::opened(), std::vector<std::string>{"https://example.com/privacy"});
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_NE(log->errors()[0].find("groundwork-no-such-opener"), std::string::npos) << log->errors()[0];
}

TEST_F(DeviceTest, SystemOpenerRefusesAnAddressThatReadsAsAnOption) {
  TempFolder folder;
  const auto received = folder / "received";
  // Used directly, not through LinkOpener, so that the result of run can be checked.
  SystemOpener opener({PRINT_ARGS_PROGRAM, received.string()});
  EXPECT_FALSE(opener.run("--help"));
  // Waiting first makes the missing file mean that nothing was started, not that a program is
  // still about to write it.
  opener.waitAll();
  EXPECT_FALSE(std::filesystem::exists(received));
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_NE(log->errors()[0].find("--help"), std::string::npos) << log->errors()[0];
}

}  // namespace
