# The Windows program, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake)
# and run here under Wine: CTest runs the test programs through
# scripts/wine-run.sh, which gives them the project's Wine prefix.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
endif()

# Wide-character Windows API; Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# OpenSSL is linked statically (no DLLs to ship); its Winsock and
# certificate-store libraries come with it.
set(OPENSSL_USE_STATIC_LIBS TRUE)

# The program's system libraries that are delay-loaded (qel_delay_load_imports).
include(${CMAKE_CURRENT_LIST_DIR}/DelayLoad.cmake)
