/*
 * Keeps the state of one run as flags plus a stop callback, which is empty whenever the run cannot
 * be stopped. Each method here calls checkUiThread before it touches a field, as the fields have
 * no lock.
 */
#include "app/capture_control.h"

#include <utility>

namespace scrollcap::app {

void captureControl::start(captureMode mode) {
  shell_.checkUiThread("captureControl::start");
  busy_ = true;
  selecting_ = true;
  mode_ = mode;
}

void captureControl::picked(std::function<void()> stop) {
  shell_.checkUiThread("captureControl::picked");
  selecting_ = false;
  stop_ = std::move(stop);
}

void captureControl::reselect() {
  shell_.checkUiThread("captureControl::reselect");
  selecting_ = true;
  stop_ = nullptr;
}

bool captureControl::requestStop() {
  shell_.checkUiThread("captureControl::requestStop");
  // An empty function would throw when called. The callback stays set afterwards, so requests keep
  // returning true until dropStop, reselect or finish clears it.
  if (!stop_) return false;
  stop_();
  return true;
}

void captureControl::dropStop() {
  shell_.checkUiThread("captureControl::dropStop");
  stop_ = nullptr;
}

void captureControl::keepFile(const std::string& path) {
  shell_.checkUiThread("captureControl::keepFile");
  lastFile_ = path;
}

// Leaves lastFile_ alone, so the path outlives the run.
void captureControl::finish() {
  shell_.checkUiThread("captureControl::finish");
  busy_ = false;
  selecting_ = false;
  mode_ = stillCapture;
  stop_ = nullptr;
}

bool recordingControl::startSaving() {
  shell_.checkUiThread("recordingControl::startSaving");
  if (saving_) return false;
  saving_ = true;
  return true;
}

void recordingControl::askQuitWhenSaved() {
  shell_.checkUiThread("recordingControl::askQuitWhenSaved");
  quitWhenSaved_ = true;
}

bool recordingControl::finish() {
  shell_.checkUiThread("recordingControl::finish");
  // Read before the reset below, which keeps this quit request from reaching the next recording.
  const bool quit = quitWhenSaved_;
  saving_ = false;
  quitWhenSaved_ = false;
  return quit;
}

}  // namespace scrollcap::app
