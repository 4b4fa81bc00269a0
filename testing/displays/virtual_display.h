#pragma once

#include <memory>
#include <string>

#include "testing/processes/child_process.h"

namespace qel::displays {

// An X display of its own: Xvfb on the first free display number, ended on
// destruction. display() is empty when Xvfb is not installed or did not
// start within ten seconds. Starts and ends of displays are serialised
// across processes, so tests run in parallel never see another display's
// start or end take their number.
class VirtualDisplay {
 public:
  // `scratch_folder` receives the file through which Xvfb names its display.
  explicit VirtualDisplay(const std::string& scratch_folder);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":<n>", or empty.
  const std::string& display() const { return display_; }
  // What Xvfb wrote, for a failure message.
  std::string Output() const;

 private:
  // Starts Xvfb and waits until its display accepts a client; false when
  // it does not.
  bool Start();

  std::string output_file_;
  std::unique_ptr<processes::ChildProcess> xvfb_;
  std::string display_;
};

}  // namespace qel::displays
