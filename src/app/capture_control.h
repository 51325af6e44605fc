#pragma once
// The run in progress: a screenshot, a long screenshot or a recording, from its trigger to
// its notice. The program runs one at a time. Only the UI thread changes this state; the
// views and the tests read it through the const members.
#include <functional>
#include <string>

#include "app/shell.h"

namespace scrollcap::app {

enum class captureMode { stillCapture, longCapture, videoCapture };
using enum captureMode;

class captureControl {
 public:
  explicit captureControl(Shell& shell) : shell_(shell) {}

  bool busy() const { return busy_; }
  // The overlay is open: nothing has been picked yet.
  bool selecting() const { return selecting_; }
  // The mode of the run in progress (stillCapture when idle).
  captureMode mode() const { return mode_; }
  // The run can be stopped now (a long screenshot or a recording past the overlay).
  bool stoppable() const { return static_cast<bool>(stop_); }
  // A run of `m` is past the overlay.
  bool running(captureMode m) const { return busy_ && mode_ == m && !selecting_; }
  // The file of the last capture that saved one.
  const std::string& lastFile() const { return lastFile_; }

  // A run of `mode` begins: busy, with the overlay open.
  void start(captureMode mode);
  // The overlay is gone; `stop`, when given, ends the run.
  void picked(std::function<void()> stop);
  // Back to the overlay from the editor: the run picks again.
  void reselect();
  // Asks the run to stop; false when it cannot be stopped.
  bool requestStop();
  // The run can no longer be stopped (a recording is saving).
  void dropStop();
  void keepFile(const std::string& path);
  void finish();

 private:
  Shell& shell_;
  bool busy_ = false;
  bool selecting_ = false;
  captureMode mode_ = stillCapture;
  std::function<void()> stop_;
  std::string lastFile_;
};

// What only a recording adds to the run: its saving, and a quit that waits for it.
class recordingControl {
 public:
  explicit recordingControl(Shell& shell) : shell_(shell) {}

  bool saving() const { return saving_; }
  bool quitWhenSaved() const { return quitWhenSaved_; }

  // False when it was saving already.
  bool startSaving();
  void askQuitWhenSaved();
  // The recording has ended: whether a quit was waiting for it.
  bool finish();

 private:
  Shell& shell_;
  bool saving_ = false;
  bool quitWhenSaved_ = false;
};

}  // namespace scrollcap::app
