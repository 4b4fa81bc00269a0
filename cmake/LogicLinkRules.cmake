# What logic libraries may never link, even through another library: the
# platform implementations (POSIX, Win32, curl, the views), libcurl, Qt, and
# the system libraries that only the platform layers may use: the logic
# reaches the system only through platform/'s interfaces, on every system.
set(QEL_LOGIC_FORBIDDEN_LINKS
    "^(CURL::|Qt[0-9]*::)"
    "^qel_platform_(posix|curl|qt|headless|view|win32|win32_view)$"
    "^(-l)?curl$"
    "^(-l)?(kernel32|user32|gdi32|comctl32|advapi32|shell32|shlwapi|ole32|version|mpr|wininet|ws2_32|crypt32|bcrypt)(\\.lib)?$")

# Sets `out` to TRUE when `item` (a target or a library name) is one that
# logic may not link.
function(qel_logic_may_not_link item out)
  set(forbidden FALSE)
  foreach(pattern ${QEL_LOGIC_FORBIDDEN_LINKS})
    if(item MATCHES "${pattern}")
      set(forbidden TRUE)
    endif()
  endforeach()
  set(${out} ${forbidden} PARENT_SCOPE)
endfunction()
