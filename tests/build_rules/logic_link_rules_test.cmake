# The link rule of the logic libraries, as a table: run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/LogicLinkRules.cmake)

set(forbidden
    CURL::libcurl Qt6::Widgets curl -lcurl
    qel_platform_posix qel_platform_curl qel_platform_qt qel_platform_headless qel_platform_view
    qel_platform_win32 qel_platform_win32_view
    kernel32 user32 gdi32 comctl32 advapi32 shell32 shlwapi ole32 version mpr wininet ws2_32 crypt32 bcrypt
    -lversion user32.lib)
set(allowed qel_utils qel_platform_api qel_ansi_code_page qel_configuration qel_signing OpenSSL::Crypto
    Threads::Threads qel_platform_posixish versioned)

set(failures "")
foreach(item ${forbidden})
  qel_logic_may_not_link("${item}" result)
  if(NOT result)
    list(APPEND failures "${item} is allowed but must not be")
  endif()
endforeach()
foreach(item ${allowed})
  qel_logic_may_not_link("${item}" result)
  if(result)
    list(APPEND failures "${item} is forbidden but is fine")
  endif()
endforeach()
if(failures)
  string(JOIN "\n" text ${failures})
  message(FATAL_ERROR "${text}")
endif()
