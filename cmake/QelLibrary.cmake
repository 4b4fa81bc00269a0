# Libraries come in two sorts.
#
# Logic libraries (the folders engine/, product/, transport/, alerts/, signing/, utils/)
# and the platform interface (the headers directly in platform/) each get an
# include root of their own, generated in the build tree: it shows only that
# layer's folder, and for the platform interface only the headers beside its
# implementation folders. A library sees its own root and, through its link
# dependencies, those of the layers below it; it never sees src/ as a whole,
# so "platform/posix/...", "platform/curl/...", "platform/qt/..." and
# "platform/headless/..." do not resolve in logic code. Logic libraries link
# no curl, Qt or implementation target (qel_check_logic_links fails the
# configuration otherwise), so Qt's headers are not on their path; libcurl's
# and the POSIX-only ones, which the compiler finds on its default path, are
# shadowed for them by headers that stop the compile (see
# _qel_blocked_system_headers). The test logic_include_boundary proves it.
#
# Platform implementations (and test support) keep src/ as their include root.

include(${CMAKE_CURRENT_LIST_DIR}/LogicLinkRules.cmake)

# Warnings the logic and the platform interface are kept clean under.
set(QEL_STRICT_WARNINGS
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)

set(QEL_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)

# Library targets that make up the logic and the platform interface; see
# qel_check_logic_links.
set_property(GLOBAL PROPERTY QEL_LOGIC_LIBRARIES "")

# One static library from every source file in `dir` (an INTERFACE library
# while a layer has only headers). Sources are globbed so that adding a unit
# touches no shared build file.
function(_qel_library name dir include_root automoc deps)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cc)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${deps})
    if(automoc)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# qel_add_library(NAME DIR [AUTOMOC] [DEPS ...]): a platform implementation or
# test support library, with src/ as include root.
function(qel_add_library name dir)
  cmake_parse_arguments(ARG "AUTOMOC" "" "DEPS" ${ARGN})
  _qel_library(${name} ${dir} ${PROJECT_SOURCE_DIR}/src "${ARG_AUTOMOC}" "${ARG_DEPS}")
endfunction()

# Fills ${QEL_INCLUDE_ROOTS}/<name> with a link to src/<folder> (or, with
# headers_only, a folder of links to the headers directly in src/<folder>).
# Links are refreshed in place, never by deleting through them.
function(_qel_include_root name folder headers_only out)
  set(root ${QEL_INCLUDE_ROOTS}/${name})
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  if(NOT headers_only)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  else()
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB stale ${root}/${folder}/*)
    foreach(link ${stale})
      file(REMOVE ${link})
    endforeach()
    file(GLOB headers CONFIGURE_DEPENDS ${source}/*.h)
    foreach(header ${headers})
      get_filename_component(file_name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${file_name} SYMBOLIC)
    endforeach()
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Headers that logic code must not reach although the compiler finds them on
# its default path: libcurl's (Debian puts them beside the C library's), the
# POSIX-only system headers that the standard library itself does not
# include (<unistd.h> it does, so that one cannot be kept out), and the
# Windows API's. Each is
# shadowed by a header that stops the compile with the reason.
function(_qel_blocked_system_headers out)
  set(root ${QEL_INCLUDE_ROOTS}/blocked_system_headers)
  set(blocked
    fcntl.h dirent.h dlfcn.h spawn.h poll.h netdb.h langinfo.h
    sys/socket.h sys/stat.h sys/wait.h sys/file.h sys/inotify.h sys/mman.h netinet/in.h arpa/inet.h
    windows.h winsock2.h ws2tcpip.h shellapi.h shlwapi.h wininet.h winreg.h winnetwk.h commctrl.h richedit.h)
  foreach(curl_dir ${CURL_INCLUDE_DIRS})
    file(GLOB curl_headers RELATIVE ${curl_dir} ${curl_dir}/curl/*.h)
    list(APPEND blocked ${curl_headers})
  endforeach()
  foreach(header ${blocked})
    file(CONFIGURE OUTPUT ${root}/${header} CONTENT
      "#error \"<${header}> is not for logic code: reach the system through the interfaces in platform/\"\n")
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

_qel_blocked_system_headers(QEL_BLOCKED_SYSTEM_HEADERS)

function(_qel_logic_target name)
  if(TARGET ${name})
    get_target_property(type ${name} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${name} PRIVATE ${QEL_STRICT_WARNINGS})
      target_include_directories(${name} PRIVATE ${QEL_BLOCKED_SYSTEM_HEADERS})
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY QEL_LOGIC_LIBRARIES ${name})
endfunction()

# qel_add_logic_library(NAME FOLDER [DEPS ...]): the logic layer in src/FOLDER.
function(qel_add_logic_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _qel_include_root(${name} ${folder} FALSE root)
  _qel_library(${name} ${PROJECT_SOURCE_DIR}/src/${folder} ${root} FALSE "${ARG_DEPS}")
  _qel_logic_target(${name})
endfunction()

# qel_add_platform_interface(NAME): the headers and units directly in
# src/platform, without the implementation folders below it.
function(qel_add_platform_interface name)
  _qel_include_root(${name} platform TRUE root)
  _qel_library(${name} ${PROJECT_SOURCE_DIR}/src/platform ${root} FALSE "")
  _qel_logic_target(${name})
endfunction()

# Fails the configuration when a logic library links, even through another
# library, what LogicLinkRules.cmake forbids. Call it once every target is
# defined.
function(qel_check_logic_links)
  get_property(logic GLOBAL PROPERTY QEL_LOGIC_LIBRARIES)
  foreach(library ${logic})
    set(pending ${library})
    set(seen "")
    while(pending)
      list(POP_FRONT pending item)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          set(item ${aliased})
        endif()
      endif()
      qel_logic_may_not_link("${item}" forbidden)
      if(forbidden)
        message(FATAL_ERROR "Logic library ${library} links ${item}; logic reaches the system only through platform/.")
      endif()
      if(item IN_LIST seen OR NOT TARGET ${item})
        continue()
      endif()
      list(APPEND seen ${item})
      # What a library from outside (OpenSSL) links is its own business:
      # static OpenSSL on Windows needs Winsock, the logic does not.
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND pending ${interface})
      endif()
      get_target_property(type ${item} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${item} LINK_LIBRARIES)
        if(direct)
          list(APPEND pending ${direct})
        endif()
      endif()
    endwhile()
  endforeach()
endfunction()

# Targets that only the Linux build has: a test's dependency on one of them
# is left out of the Windows build, together with its LINUX_ONLY files.
set(QEL_LINUX_ONLY_TARGETS qel_platform_posix qel_platform_qt Qt6::Widgets qel_net_fixtures qel_fixtures
    qel_demo_fixtures qel_support_server_fixture)

# qel_add_test(NAME DIR [DEPS ...] [LINUX_ONLY file ...]): one GoogleTest
# program from every test file in DIR; the LINUX_ONLY files (those that need
# the POSIX platform or the local servers) are left out of the Windows build.
function(qel_add_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;LINUX_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cc)
  set(deps ${ARG_DEPS})
  if(WIN32)
    foreach(file ${ARG_LINUX_ONLY})
      list(REMOVE_ITEM sources ${dir}/${file})
    endforeach()
    list(REMOVE_ITEM deps ${QEL_LINUX_ONLY_TARGETS})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${deps} GTest::gmock GTest::gtest_main)
  # A Windows test program lists its tests under Wine when CTest runs, not
  # while it is built: Wine is set up for the run (scripts/test-windows.sh).
  set(discovery POST_BUILD)
  if(WIN32)
    set(discovery PRE_TEST)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES DISCOVERY_MODE ${discovery}
    PROPERTIES ENVIRONMENT "QEL_BINARY_DIR=${CMAKE_BINARY_DIR};QEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()

# qel_use_windows_build(TARGET): compile definitions that name the programs of
# the Windows build folder QEL_WINDOWS_BUILD_DIR, the script that runs them
# under Wine and its prefix, for a Linux test or benchmark that runs them.
function(qel_use_windows_build target)
  set(bin ${QEL_WINDOWS_BUILD_DIR}/bin)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-paths.sh wineprefix
    OUTPUT_VARIABLE wine_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  target_compile_definitions(${target} PRIVATE
    QEL_WINE_RUN="${PROJECT_SOURCE_DIR}/scripts/wine-run.sh"
    QEL_WINE_PREFIX="${wine_prefix}"
    QEL_WINDOWS_PROGRAM_PATH="${bin}/VantrellExpressUpdater.exe"
    QEL_WINDOWS_INSTALLER_PATH="${bin}/qel_demo_installer.exe"
    QEL_WINDOWS_STARTER_PATH="${bin}/qel_demo_starter.exe"
    QEL_WINDOWS_STARTER_NEW_PATH="${bin}/qel_demo_starter_new.exe"
    QEL_WINDOWS_SCRIPT_UPDATER_PATH="${bin}/qel_demo_script_updater.exe")
endfunction()
