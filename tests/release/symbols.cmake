# debian/libtintl1.symbols lists exactly what the built libraries export,
# each under its library's SONAME and symbol version: an export added to
# the library and not to the symbols file (or the other way) fails here,
# before the package build would.
#   cmake -DNM=nm -DSYMBOLS=debian/libtintl1.symbols -DLIBRARIES=libtintl.so.1;libtfile.so.1 -P symbols.cmake
file(STRINGS ${SYMBOLS} lines)
set(listed "")
set(soname "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #*][^ ]*) ")
    set(soname ${CMAKE_MATCH_1})
  elseif(line MATCHES "^ ([^ ]+) ")
    list(APPEND listed "${soname} ${CMAKE_MATCH_1}")
  endif()
endforeach()

set(exported "")
foreach(library IN LISTS LIBRARIES)
  get_filename_component(name ${library} NAME)
  execute_process(COMMAND ${NM} -D --defined-only ${library}  # with versions: "NAME@@NODE"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${NM} ${library} failed")
  endif()
  string(REPLACE "\n" ";" out "${out}")
  foreach(line IN LISTS out)
    if(line MATCHES " ([^ @]+)@@?([^ ]+)$")  # "tuIntlInit@@TINTL_1"
      list(APPEND exported "${name} ${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
    elseif(line MATCHES " A ([^ @]+)$")  # the version node itself: "TINTL_1@TINTL_1" to dpkg
      list(APPEND exported "${name} ${CMAKE_MATCH_1}@${CMAKE_MATCH_1}")
    elseif(line MATCHES " [A-Za-z] ([^ @]+)$")
      list(APPEND exported "${name} ${CMAKE_MATCH_1} (no symbol version)")
    endif()
  endforeach()
endforeach()

set(missing ${exported})
list(REMOVE_ITEM missing ${listed})
set(extra ${listed})
list(REMOVE_ITEM extra ${exported})
if(missing OR extra)
  list(JOIN missing "\n    " missing)
  list(JOIN extra "\n    " extra)
  message(FATAL_ERROR "${SYMBOLS} and the libraries differ\n"
    "  exported, not in the symbols file (add \" NAME@VERSION X.Y.Z\", X.Y.Z from include/tintl_version.h):\n    ${missing}\n"
    "  in the symbols file, not exported:\n    ${extra}")
endif()
list(LENGTH exported count)
message(STATUS "${count} exports, all in ${SYMBOLS}")
