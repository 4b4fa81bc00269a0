// Loads the library file given as its argument, as any program may: the
// tests show with it that a library they planted does leave its mark when
// it is loaded. Exit code 0 when it loaded, 1 when not, 2 without an
// argument.
#include <windows.h>
#include <shellapi.h>

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) return 2;
  const HMODULE library = LoadLibraryW(arguments[1]);
  LocalFree(arguments);
  return library != nullptr ? 0 : 1;
}
