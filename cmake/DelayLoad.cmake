# The system libraries that the Windows program imports and that Windows
# does not load from its own list of known libraries (KnownDLLs) whatever
# lies in the program's folder. The program imports them through
# delay-load stubs (qel_delay_load_imports), and the end-to-end tests plant
# libraries of these names beside it.
set(QEL_DELAY_LOADED_LIBRARIES bcrypt comctl32 crypt32 mpr version wininet)

# qel_delay_load_imports(TARGET LIBRARY...): `target`, a Windows program,
# imports the named system libraries ("version", "crypt32") only through
# delay-load stubs: each library is loaded by LoadLibrary at the first call
# into it, under the library search that the program has set by then,
# rather than by the loader at start, which looks in the program's folder
# first. For each, an import library of the same name, with stubs made by
# dlltool --output-delaylib from the toolchain's own, goes into a folder
# that the target's link searches first, so that every "-l<name>" of the
# link takes the stubs, whichever library brings it. The stubs call
# mingw-w64's __delayLoadHelper2, which loads "<name>.dll". After each link,
# the program's import table is checked to name none of them.
function(qel_delay_load_imports target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_delay_load)
  set(outputs "")
  set(dlls "")
  foreach(library ${ARGN})
    find_library(QEL_IMPORT_LIBRARY_${library} ${library} REQUIRED)
    set(output ${folder}/lib${library}.a)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -DIMPORT_LIBRARY=${QEL_IMPORT_LIBRARY_${library}} -DDLL=${library}.dll -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/MakeDelayLoadLibrary.cmake
      DEPENDS ${QEL_IMPORT_LIBRARY_${library}} ${PROJECT_SOURCE_DIR}/cmake/MakeDelayLoadLibrary.cmake
      COMMENT "Delay-load import library of ${library}.dll"
      VERBATIM)
    list(APPEND outputs ${output})
    list(APPEND dlls ${library}.dll)
  endforeach()
  add_custom_target(${target}_delay_load DEPENDS ${outputs})
  add_dependencies(${target} ${target}_delay_load)
  target_link_directories(${target} BEFORE PRIVATE ${folder})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outputs})
  string(JOIN "," dll_list ${dlls})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}> -DDLLS=${dll_list}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoLoadTimeImports.cmake
    VERBATIM)
endfunction()
