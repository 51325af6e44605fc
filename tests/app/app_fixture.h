#pragma once
// What a test does to the application as a user would, to reach the state it starts from.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "fake_capture.h"
#include "fake_shell.h"

namespace scrollcap::app::testing {

// The user changes the settings in the settings window and saves them: the draft starts
// from what is in force, as when the window opens. The settings go to a file, so the
// shell needs a configuration directory.
template <class Change>
void saveInSettingsWindow(appState& app, Change change) {
  app.edit().draft = app.settingsState().config();
  change(app.edit().draft);
  app.applySettings();
  EXPECT_TRUE(app.settingsState().note().saved) << app.settingsState().note().text;
}

// Where a run can be when something happens meanwhile.
enum class runPhase {
  idle,       // no run
  overlay,    // the overlay is open
  grabbing,   // a screenshot is being taken (still captures only)
  scrolling,  // a long screenshot collects frames
  recording,  // a recording runs past its first frame
  saving,     // a recording is being saved
};

// Starts a run of `mode` (not for idle) and calls `meanwhile` when it has reached `phase`,
// then lets the run end. The shell runs its tasks when asked. True when the run was
// stopped by then.
inline bool duringPhase(appState& app, FakeShell& shell, FakeCapture& screen, captureMode mode, runPhase phase,
                        const std::function<void()>& meanwhile) {
  if (phase == runPhase::idle) {
    meanwhile();
    return false;
  }
  bool stopped = false;
  screen.pick = selection{{0, 0, 200, 100}, {}, copyOnly};  // nothing written anywhere
  screen.duringOverlay = phase == runPhase::overlay ? meanwhile : nullptr;
  screen.duringGrab = phase == runPhase::grabbing ? meanwhile : nullptr;
  screen.reports = {{1, false}};
  screen.duringScrollcap = [&](const scrollcapProgress&) {
    if (phase == runPhase::scrolling) meanwhile();
  };
  screen.duringRecording = [&](const StopSignal& ctx, const auto& progress, const auto& saving) {
    progress(std::chrono::nanoseconds(0));
    if (phase == runPhase::saving) saving();
    if (phase == runPhase::recording || phase == runPhase::saving) meanwhile();
    stopped = ctx.cancelled();
  };
  app.overlayDelay = std::chrono::milliseconds(0);
  app.capture(mode);
  shell.runTasks();
  if (screen.stoppedAt) stopped = true;
  screen.duringOverlay = screen.duringGrab = nullptr;
  screen.duringScrollcap = nullptr;
  screen.duringRecording = nullptr;
  screen.stoppedAt.reset();
  return stopped;
}

}  // namespace scrollcap::app::testing
