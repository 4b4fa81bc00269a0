#include "testing/displays/virtual_display.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "testing/files/whole_file.h"
#include "utils/text_utils.h"

namespace qel::displays {
namespace {

// Holds the machine-wide lock under which displays start and end. Without
// it, a display number freed by one process's ending Xvfb could be taken by
// another's starting Xvfb while the first one still tears its socket down.
class DisplayLock {
 public:
  DisplayLock() : fd_(open("/tmp/qel-virtual-display.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DisplayLock() {
    if (fd_ >= 0) close(fd_);
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  int fd_;
};

// Whether an X server listens on display `number`'s local socket, in the
// abstract namespace or in the file system, as X clients look for it.
bool Listens(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    if (connected) return true;
  }
  return false;
}

}  // namespace

VirtualDisplay::VirtualDisplay(const std::string& scratch_folder) : output_file_(scratch_folder + "/xvfb-output") {
  if (processes::FindOnPath("Xvfb").empty()) return;
  const DisplayLock lock;
  for (int attempt = 0; attempt < 3 && !Start(); ++attempt) xvfb_.reset();
}

VirtualDisplay::~VirtualDisplay() {
  const DisplayLock lock;
  xvfb_.reset();
}

bool VirtualDisplay::Start() {
  unlink(output_file_.c_str());  // an earlier attempt's number is no answer
  // -displayfd: Xvfb takes the first free number and writes it to our file.
  xvfb_ = std::make_unique<processes::ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
      processes::CleanEnvironment(), output_file_);
  std::string number;
  for (int i = 0; i < 100 && number.empty() && xvfb_->Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& line : SplitLines(files::ReadWholeFile(output_file_))) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) number = line;
    }
  }
  if (number.empty() || !Listens(number) || !xvfb_->Running()) return false;
  display_ = ":" + number;
  return true;
}

std::string VirtualDisplay::Output() const { return files::ReadWholeFile(output_file_); }

}  // namespace qel::displays
