# Windows: TINTLW32.dll and TFILEW32.dll for 32-bit processes,
# TINTLW64.dll and TFILEW64.dll for 64-bit ones.
#
# Both DLLs export their functions under the undecorated names of their
# module-definition files (__stdcall on 32-bit x86; x64 has one calling
# convention), link no C runtime (they import from KERNEL32 and from each
# other only) and carry a version resource.
#
# The 64-bit DLLs have names of their own, not the 32-bit names in another
# folder: a process can load only DLLs of its own width, and Windows looks
# for a DLL by its name along one search path (the application's folder,
# the system folders, PATH), so a 32-bit TINTLW32.dll found first by a
# 64-bit program can fail to load (ERROR_BAD_EXE_FORMAT) rather than be
# passed over.  With their own names both builds can lie side by side in
# one folder or on PATH, an installer or a support request can tell them
# apart by name alone, and TINTLW64.dll always imports TFILEW64.dll.  The
# exports, ordinals and table file are the same for both.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TINTL_WIN_BITS 64)
else()
  set(TINTL_WIN_BITS 32)
endif()
set(TINTL_DLL_NAME TINTLW${TINTL_WIN_BITS})
set(TFILE_DLL_NAME TFILEW${TINTL_WIN_BITS})

# Programs (tests, examples) carry the toolchain's C++ runtime inside them,
# so they run with nothing but the system's and our DLLs beside them.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static>)

# Test programs run under wine when cross-building on a machine that has it,
# quietly and in a prefix of this build's own, made at configure time so
# that tests started side by side find it ready.
# 64-bit programs run under wine64 (Debian keeps it in /usr/lib/wine), in a
# 64-bit prefix.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  if(TINTL_WIN_BITS EQUAL 64)
    find_program(TINTL_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin)
    set(TINTL_WINEARCH win64)
  else()
    find_program(TINTL_WINE NAMES wine)
    set(TINTL_WINEARCH win32)
  endif()
  find_program(TINTL_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin)
  if(TINTL_WINE AND TINTL_WINESERVER)
    set(TINTL_WINE_ENV ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix
        WINEARCH=${TINTL_WINEARCH} WINEDLLOVERRIDES=mscoree,mshtml=)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTL_WINE_ENV} sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
        ${TINTL_WINESERVER} ${TINTL_WINE})
    # A prefix of the other width (left by an older build in this
    # directory) is refused by wine: made again.
    set(TINTL_WINE_REG ${PROJECT_BINARY_DIR}/wineprefix/system.reg)
    if(EXISTS ${TINTL_WINE_REG})
      file(STRINGS ${TINTL_WINE_REG} TINTL_WINE_REG_ARCH REGEX "^#arch=" LIMIT_COUNT 1)
      if(NOT TINTL_WINE_REG_ARCH STREQUAL "#arch=${TINTL_WINEARCH}")
        file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/wineprefix)
      endif()
    endif()
    if(NOT EXISTS ${TINTL_WINE_REG})
      execute_process(COMMAND ${TINTL_WINE_ENV} ${TINTL_WINE} wineboot -i OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
    endif()
  endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/dll_names_win32.h.in ${PROJECT_BINARY_DIR}/tintl_dll_names.h @ONLY)

# The module-definition files list the 32-bit DLLs' exports under the
# decorated names of __stdcall functions.  The 64-bit ones are written from
# them: the same ordinals, the names without the "@n" (x64 has none), the
# 64-bit library name.
set(TINTL_WIN32_DEF ${PROJECT_SOURCE_DIR}/src/platform/tintl.def)
set(TFILE_WIN32_DEF ${PROJECT_SOURCE_DIR}/src/tfile/tfile.def)
if(TINTL_WIN_BITS EQUAL 64)
  foreach(dll TINTL TFILE)
    set(def32 ${${dll}_WIN32_DEF})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def32})
    file(READ ${def32} text)
    string(REGEX REPLACE "(^|\n);[^\n]*" "" text "${text}")
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" text "${text}")
    string(REGEX REPLACE "W32\\.dll" "W64.dll" text "${text}")
    string(STRIP "${text}" text)
    get_filename_component(name ${def32} NAME)
    set(${dll}_WIN32_DEF ${PROJECT_BINARY_DIR}/win64/${name})
    file(CONFIGURE OUTPUT ${${dll}_WIN32_DEF} CONTENT
         "; Written by cmake/win32.cmake from ${name}: the 64-bit exports.\n${text}\n" @ONLY)
  endforeach()
endif()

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
    LINKER:--disable-auto-import    # every import is declared dllimport
    LINKER:--disable-runtime-pseudo-reloc
    LINKER:--dynamicbase LINKER:--nxcompat)
  if(TINTL_WIN_BITS EQUAL 64)
    target_link_options(${dll} PRIVATE
      LINKER:-e,DllMain             # DllMain is the entry point itself
      LINKER:--high-entropy-va)
  else()
    target_link_options(${dll} PRIVATE
      LINKER:--kill-at              # export tuIntlInit, not tuIntlInit@16
      LINKER:-e,_DllMain@12)        # DllMain is the entry point itself
  endif()
  # libgcc for 64-bit division (32-bit) and stack probes; it needs nothing else.
  target_link_libraries(${dll} PRIVATE kernel32 gcc)
endforeach()
target_compile_options(tintl_core PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

set_target_properties(tintl PROPERTIES OUTPUT_NAME ${TINTL_DLL_NAME} PREFIX "" LINK_DEPENDS ${TINTL_WIN32_DEF})
set_target_properties(tfile PROPERTIES OUTPUT_NAME ${TFILE_DLL_NAME} PREFIX "" LINK_DEPENDS ${TFILE_WIN32_DEF})

# The linker writes the 32-bit import library with the names --kill-at left,
# which callers compiled against the __stdcall declarations (they ask for
# _tuIntlInit@16) cannot link to.  dlltool -k writes it from the .def
# instead: decorated symbols that import the undecorated exports.  On x64
# the names are plain and the linker's import library is the right one.
if(TINTL_WIN_BITS EQUAL 32)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool not found; set CMAKE_DLLTOOL")
  endif()
  foreach(pair "tintl;${TINTL_WIN32_DEF};${TINTL_DLL_NAME}.dll" "tfile;${TFILE_WIN32_DEF};${TFILE_DLL_NAME}.dll")
    list(GET pair 0 dll)
    list(GET pair 1 def)
    list(GET pair 2 name)
    add_custom_command(TARGET ${dll} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D ${name} -l $<TARGET_LINKER_FILE_NAME:${dll}>
      WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${dll}>
      VERBATIM)
  endforeach()
endif()
