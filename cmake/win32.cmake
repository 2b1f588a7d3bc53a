# Windows: TINTLW32.dll and TFILEW32.dll.
#
# Both DLLs export their __stdcall functions under the undecorated names of
# their module-definition files, link no C runtime (they import from
# KERNEL32 and from each other only) and carry a version resource.

# Programs (tests, examples) carry the toolchain's C++ runtime inside them,
# so they run with nothing but the system's and our DLLs beside them.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static>)

# Test programs run under wine when cross-building on a machine that has it,
# quietly and in a prefix of this build's own, made at configure time so
# that tests started side by side find it ready.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TINTL_WINE NAMES wine)
  find_program(TINTL_WINEBOOT NAMES wineboot)
  find_program(TINTL_WINESERVER NAMES wineserver)
  if(TINTL_WINE AND TINTL_WINEBOOT AND TINTL_WINESERVER)
    set(TINTL_WINE_ENV ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix
        WINEDLLOVERRIDES=mscoree,mshtml=)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTL_WINE_ENV} sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
        ${TINTL_WINESERVER} ${TINTL_WINE})
    if(NOT EXISTS ${PROJECT_BINARY_DIR}/wineprefix/system.reg)
      execute_process(COMMAND ${TINTL_WINE_ENV} ${TINTL_WINEBOOT} -i OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
    endif()
  endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/version_win32.h.in ${PROJECT_BINARY_DIR}/tintl_version.h @ONLY)

set(TINTL_WIN32_DEF ${PROJECT_SOURCE_DIR}/src/platform/tintl.def)
set(TFILE_WIN32_DEF ${PROJECT_SOURCE_DIR}/src/tfile/tfile.def)

# The C library functions that compiled code calls, without a C runtime.
set(TINTL_WIN32_CRT ${PROJECT_SOURCE_DIR}/src/platform/crt_win32.cpp)
set_source_files_properties(${TINTL_WIN32_CRT} PROPERTIES
  COMPILE_OPTIONS "-ffreestanding;-fno-builtin;-fno-tree-loop-distribute-patterns")

target_sources(tintl PRIVATE ${TINTL_WIN32_DEF} ${TINTL_WIN32_CRT}
  ${PROJECT_SOURCE_DIR}/src/platform/dll_entry.cpp ${PROJECT_SOURCE_DIR}/src/platform/tintl.rc)
target_sources(tfile PRIVATE ${TFILE_WIN32_DEF} ${TINTL_WIN32_CRT}
  ${PROJECT_SOURCE_DIR}/src/platform/dll_entry.cpp ${PROJECT_SOURCE_DIR}/src/tfile/tfile.rc)

foreach(dll tintl tfile)
  target_include_directories(${dll} PRIVATE ${PROJECT_BINARY_DIR})
  # No exceptions or run-time type information: nothing would unwind them.
  target_compile_options(${dll} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  target_link_options(${dll} PRIVATE
    -nostdlib                       # no C runtime, no libstdc++
    LINKER:--kill-at                # export tuIntlInit, not tuIntlInit@16
    LINKER:-e,_DllMain@12           # DllMain is the entry point itself
    LINKER:--disable-auto-import    # every import is declared dllimport
    LINKER:--disable-runtime-pseudo-reloc
    LINKER:--dynamicbase LINKER:--nxcompat)
  # libgcc for 64-bit division and stack probes; it needs nothing else.
  target_link_libraries(${dll} PRIVATE kernel32 gcc)
endforeach()
target_compile_options(tintl_core PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

set_target_properties(tintl PROPERTIES OUTPUT_NAME TINTLW32 PREFIX "" LINK_DEPENDS ${TINTL_WIN32_DEF})
set_target_properties(tfile PROPERTIES OUTPUT_NAME TFILEW32 PREFIX "" LINK_DEPENDS ${TFILE_WIN32_DEF})

# The linker writes the import library with the names --kill-at left, which
# callers compiled against the __stdcall declarations (they ask for
# _tuIntlInit@16) cannot link to.  dlltool -k writes it from the .def
# instead: decorated symbols that import the undecorated exports.
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "dlltool not found; set CMAKE_DLLTOOL")
endif()
foreach(pair "tintl;${TINTL_WIN32_DEF};TINTLW32.dll" "tfile;${TFILE_WIN32_DEF};TFILEW32.dll")
  list(GET pair 0 dll)
  list(GET pair 1 def)
  list(GET pair 2 name)
  add_custom_command(TARGET ${dll} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D ${name} -l $<TARGET_LINKER_FILE_NAME:${dll}>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${dll}>
    VERBATIM)
endforeach()
