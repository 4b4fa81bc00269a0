# Cross-builds for 64-bit Windows with Debian's mingw-w64 (POSIX threads
# model, for std::thread). The libraries mingw lacks come from the cache that
# scripts/install-windows-deps.sh fills (where: scripts/windows-paths.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-paths.sh deps
  OUTPUT_VARIABLE QEL_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32
    ${QEL_WINDOWS_DEPS}/openssl ${QEL_WINDOWS_DEPS}/curl ${QEL_WINDOWS_DEPS}/zstd
    ${QEL_WINDOWS_DEPS}/googletest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No compiler DLLs to ship beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
