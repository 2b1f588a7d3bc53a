# The Windows release archive as a user meets it: unpacked into a fresh
# wine prefix, and two programs built against its headers and import
# library alone run there with nothing but its DLLs: loadlibrary (every
# export through GetProcAddress, the version resources) and hello (linked
# with the import library, on the archive's TUINTL.TB).
#   cmake -DARCHIVE=tintl-X.Y.Z-winNN.zip -DCC=<cross gcc> -DSOURCE=<project> -DTABLES=<make_tables dir>
#         -DWINE=... -DWINESERVER=... -DWINEARCH=win32|win64 -DWORK=<dir> -P windows_archive.cmake
get_filename_component(name ${ARCHIVE} NAME)
string(REGEX REPLACE "\\.zip$" "" name ${name})  # tintl-X.Y.Z-winNN, the archive's folder
string(REGEX MATCH "[0-9]+$" bits "${name}")
set(prefix ${WORK}/wineprefix)
set(top ${prefix}/drive_c/${name})
set(ENV{WINEPREFIX} ${prefix})
set(ENV{WINEARCH} ${WINEARCH})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# wine's own processes keep a captured output open as long as the wine
# server lives: wine-run.sh gives the program a file to write to instead.
set(wine sh ${SOURCE}/cmake/wine-run.sh ${WINESERVER} ${WINE})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run("wineboot" ${wine} wineboot -i)
run("unpacking ${ARCHIVE}" ${CMAKE_COMMAND} -E tar xf ${ARCHIVE} WORKING_DIRECTORY ${prefix}/drive_c)
foreach(f bin/TINTLW${bits}.dll bin/TFILEW${bits}.dll lib/libTINTLW${bits}.dll.a lib/libTFILEW${bits}.dll.a
          lib/TINTLW${bits}.def lib/TFILEW${bits}.def include/tintl.h include/tintl_version.h include/tfile.h
          share/tintl/TUINTL.TB README.txt LICENSE)
  if(NOT EXISTS ${top}/${f})
    message(FATAL_ERROR "${name}.zip lacks ${f}")
  endif()
endforeach()

# Built from the unpacked files only, into the unpacked bin folder.
run("loadlibrary.c against the archive" ${CC} -O2 -static -I${top}/include
    -DTINTL_DLL="TINTLW${bits}.dll" -DTFILE_DLL="TFILEW${bits}.dll"
    ${SOURCE}/tests/windows/loadlibrary.c -lversion -o ${top}/bin/loadlibrary.exe)
run("hello.c against the import library" ${CC} -O2 -static -I${top}/include ${SOURCE}/examples/hello.c
    -L${top}/lib -lTINTLW${bits}.dll -o ${top}/bin/hello.exe)
file(COPY ${TABLES}/ DESTINATION ${prefix}/drive_c/tables)

run("loadlibrary.exe from the archive" ${wine} C:/${name}/bin/loadlibrary.exe C:/tables)
run("hello.exe from the archive" ${wine} C:/${name}/bin/hello.exe C:/${name}/share/tintl)
if(NOT out MATCHES "open")
  message(FATAL_ERROR "hello.exe did not open the archive's TUINTL.TB:\n${out}")
endif()
execute_process(COMMAND ${WINESERVER} -k)
file(REMOVE_RECURSE ${WORK})
message(STATUS "${name}.zip: unpacked, built against and run under wine")
