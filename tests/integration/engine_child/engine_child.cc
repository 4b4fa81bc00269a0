// A program that the engine downloads and runs in the integration tests.
// It records its arguments in "<own path>.ran" and follows the steps in
// "<own path>.script", if present, one a line: "sleep MS", "exit N", and
// "code N", which leaves N in the exit-code file that a waited run names in
// QEL_EXIT_CODE_FILE.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::string self = argv[0];
  {
    std::ofstream ran(self + ".ran");
    for (int i = 1; i < argc; ++i) ran << argv[i] << '\n';
  }
  std::ifstream script(self + ".script");
  std::string step;
  long value = 0;
  while (script >> step >> value) {
    if (step == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(value));
    if (step == "exit") return static_cast<int>(value);
    if (step == "code") {
      const char* file = std::getenv("QEL_EXIT_CODE_FILE");
      if (file == nullptr) return 98;
      std::ofstream(file) << value << '\n';
    }
  }
  return 0;
}
