// A companion program of the demo installation (the installer file, the
// updater starter). The updater only reads its version, which the build
// stamps into it; run, it says what it is and ends. When
// QEL_DEMO_START_RECORD names a file, each start appends "companion" and
// its arguments there as one line, so that tests see a run of a file that
// was never meant to run.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("QEL_DEMO_START_RECORD"); record != nullptr) {
    if (std::FILE* out = std::fopen(record, "a"); out != nullptr) {
      std::fputs("companion", out);
      for (int i = 1; i < argc; ++i) std::fprintf(out, " %s", argv[i]);
      std::fputs("\n", out);
      std::fclose(out);
    }
  }
  std::printf("%s: a companion program of the demo installation; it has nothing to do.\n",
              argc > 0 ? argv[0] : "companion");
  return 0;
}
