#include <cstdio>

// Until the update engine is wired in, the program only reports that it has
// nothing to update.
int main() {
  std::puts("VantrellExpressUpdater: nothing to update.");
  return 0;
}
