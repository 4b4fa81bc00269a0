// A companion program of the demo installation (the installer file, the
// updater starter). The updater only reads its version, which the build
// stamps into it; run, it says what it is and ends.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("%s: a companion program of the demo installation; it has nothing to do.\n",
              argc > 0 ? argv[0] : "companion");
  return 0;
}
