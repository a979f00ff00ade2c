/*
 * Checks the waiting window's delayed steps against the scripted toolkit's virtual clock. Draining
 * runs the queued steps and moves that clock on, so the half-second delays can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

#include "Delegates/WaitingDelegate.h"
#include "JsonHelper.h"
#include "Platform/scripted/ScriptedToolkit.h"

namespace {

// Each toolkit call on the waiting window with the virtual time it ran at.
std::vector<std::string> calls(const gf::platform::ScriptedToolkit& toolkit) {
  std::vector<std::string> seen;
  for (const auto& line : toolkit.Journal()) {
    const Json::Value call = JsonHelper::ReadStringToJson(line);
    if (call["window"] != "waiting") continue;
    // A call without a value still gets the separating space, hence "ShowWindow " in the expected
    // lists.
    seen.push_back(call["call"].asString() + " " + call.get("value", "").asString());
  }
  return seen;
}

TEST(WaitingWindow, SpinsHalfASecondAfterStartAndClosesHalfASecondAfterCloseView) {
  gf::platform::ScriptedToolkit toolkit;
  {
    WaitingDelegate waiting(toolkit);
    waiting.Show();
    waiting.Start();
    // Start has only queued its step: nothing but the showing is journalled until the drain.
    EXPECT_EQ((std::vector<std::string>{"ShowWindow "}), calls(toolkit));
    toolkit.Drain();
    EXPECT_EQ(500, toolkit.VirtualNow().count());
    EXPECT_EQ((std::vector<std::string>{"ShowWindow ", "SetControlValue 1"}), calls(toolkit));
    waiting.Stop();
    waiting.CloseView();
    toolkit.Drain();
    // The clock carries on from the first drain: 500 plus another 500.
    EXPECT_EQ(1000, toolkit.VirtualNow().count());
    EXPECT_EQ((std::vector<std::string>{"ShowWindow ", "SetControlValue 1", "SetControlValue 0",
                                        "HideWindow "}),
              calls(toolkit));
    // A step still waiting when the controller goes does nothing.
    waiting.Start();
  }
  toolkit.Drain();
  // The four earlier calls remain, and the abandoned Start adds no fifth.
  EXPECT_EQ(4u, calls(toolkit).size());
}

}  // namespace
