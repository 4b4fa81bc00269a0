# Makes OUTPUT, an import library of DLL whose every function is
# delay-loaded, from IMPORT_LIBRARY, the toolchain's ordinary import library
# of DLL: its functions are the names of that library's __imp_ symbols.
#
#   cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIBRARY=... -DDLL=x.dll -DOUTPUT=libx.a -P MakeDelayLoadLibrary.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -g --defined-only ${IMPORT_LIBRARY}
  OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot list ${IMPORT_LIBRARY}:\n${errors}")
endif()
string(REGEX MATCHALL " __imp_[^ \n]+" imports "${symbols}")
list(TRANSFORM imports REPLACE "^ __imp_" "")
list(REMOVE_DUPLICATES imports)
if(NOT imports)
  message(FATAL_ERROR "${IMPORT_LIBRARY} imports no function")
endif()
list(JOIN imports "\n" exports)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(definition ${OUTPUT}.def)
file(WRITE ${definition} "LIBRARY ${DLL}\nEXPORTS\n${exports}\n")
execute_process(COMMAND ${DLLTOOL} --input-def ${definition} --dllname ${DLL} --output-delaylib ${OUTPUT}
  ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${DLLTOOL} cannot make the delay-load library of ${DLL}:\n${errors}")
endif()
