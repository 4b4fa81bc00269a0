# Fails unless the import table of PROGRAM (a PE file, as OBJDUMP -p shows
# it) names none of DLLS (comma-separated, any letter case): those the
# program must only delay-load.
#
#   cmake -DOBJDUMP=... -DPROGRAM=x.exe -DDLLS=a.dll,b.dll -P CheckNoLoadTimeImports.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}:\n${errors}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${headers}")
list(TRANSFORM imported REPLACE "^DLL Name: " "")
list(TRANSFORM imported TOLOWER)
string(TOLOWER "${DLLS}" delay_loaded)
string(REPLACE "," ";" delay_loaded "${delay_loaded}")
set(found "")
foreach(dll ${delay_loaded})
  if(dll IN_LIST imported)
    list(APPEND found ${dll})
  endif()
endforeach()
if(found)
  file(REMOVE ${PROGRAM})
  message(FATAL_ERROR "${PROGRAM} imports ${found} at load time; they must be delay-loaded "
                      "(a library of the link named them by a path, not by -l<name>?)")
endif()
