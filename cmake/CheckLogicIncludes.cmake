# Proves that logic code cannot include platform implementations, curl, Qt or
# the system's own API:
# for each library in LIBRARIES, takes the compile command of one of its own
# units from COMPILE_COMMANDS (so the include path is exactly the library's)
# and compiles small probes with it in WORK_DIR. A probe of an allowed
# header must compile; a probe of a forbidden one must fail at its include.
#
#   cmake -DCOMPILE_COMMANDS=... -DLIBRARIES=a,b -DWORK_DIR=... -P CheckLogicIncludes.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed "\"platform/files.h\"")
set(forbidden
  "\"platform/posix/posix_files.h\""
  "\"platform/curl/curl_http_client.h\""
  "\"platform/qt/qt_view.h\""
  "\"platform/headless/headless_view.h\""
  "\"platform/win32/win32_files.h\""
  "<curl/curl.h>"
  "<QtWidgets/QWidget>"
  "<sys/socket.h>"
  "<windows.h>")

file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
string(REPLACE "," ";" libraries "${LIBRARIES}")
file(MAKE_DIRECTORY ${WORK_DIR})

# The compile command of a unit of `library`, as a list, with its source
# and object replaced by `-fsyntax-only <probe>`; <out>_directory is where
# it runs.
function(probe_command library probe out)
  foreach(index RANGE ${last})
    string(JSON command GET "${commands}" ${index} command)
    if(command MATCHES "/${library}\\.dir/")
      string(JSON directory GET "${commands}" ${index} directory)
      separate_arguments(arguments UNIX_COMMAND "${command}")
      set(result "")
      set(skip_next FALSE)
      foreach(argument ${arguments})
        if(skip_next)
          set(skip_next FALSE)
        elseif(argument STREQUAL "-o" OR argument STREQUAL "-c")
          set(skip_next TRUE)
        else()
          list(APPEND result "${argument}")
        endif()
      endforeach()
      list(APPEND result -fsyntax-only ${probe})
      set(${out} "${result}" PARENT_SCOPE)
      set(${out}_directory "${directory}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No compile command of ${library} in ${COMPILE_COMMANDS}")
endfunction()

set(failures "")
foreach(library ${libraries})
  probe_command(${library} PROBE library_command)
  set(index 0)
  foreach(header ${allowed} ${forbidden})
    math(EXPR index "${index} + 1")
    set(probe ${WORK_DIR}/${library}_probe_${index}.cc)
    file(WRITE ${probe} "#include ${header}\n")
    list(TRANSFORM library_command REPLACE "^PROBE$" "${probe}" OUTPUT_VARIABLE command)
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${library_command_directory}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(header IN_LIST allowed)
      if(NOT status EQUAL 0)
        list(APPEND failures "${library} cannot include ${header}:\n${output}")
      endif()
    elseif(status EQUAL 0)
      list(APPEND failures "${library} can include ${header}")
    elseif(NOT output MATCHES "_probe_${index}\\.cc:1:")
      list(APPEND failures "${library}: the probe of ${header} failed for another reason:\n${output}")
    endif()
  endforeach()
endforeach()

if(failures)
  string(JOIN "\n" report ${failures})
  message(FATAL_ERROR "${report}")
endif()
