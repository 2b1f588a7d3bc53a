# Checks the export and import tables of TINTLW32.dll and TFILEW32.dll:
# exactly the public functions, under their undecorated names, and no
# import beyond KERNEL32 and (for TINTLW32) TFILEW32.
#   cmake -DOBJDUMP=... -DTINTL_DLL=... -DTFILE_DLL=... -P check_dll.cmake

cmake_policy(SET CMP0057 NEW)  # IN_LIST

function(read_tables dll out_exports out_dlls out_imports)
  execute_process(COMMAND ${OBJDUMP} -p ${dll} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p ${dll} failed")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(exports "")
  set(dlls "")
  set(imports "")
  set(section "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^The Import Tables")
      set(section import)
    elseif(line MATCHES "^The Export Tables")
      set(section export)
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(section names)
    elseif(line MATCHES "^(The |PE File Base Relocations)")
      set(section "")
    elseif(section STREQUAL "import" AND line MATCHES "DLL Name: (.+)$")
      list(APPEND dlls "${CMAKE_MATCH_1}")
    elseif(section STREQUAL "import" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  ([^ ]+)")
      list(APPEND imports "${CMAKE_MATCH_1}")
    elseif(section STREQUAL "names" AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_exports} "${exports}" PARENT_SCOPE)
  set(${out_dlls} "${dlls}" PARENT_SCOPE)
  set(${out_imports} "${imports}" PARENT_SCOPE)
endfunction()

set(errors "")
function(expect_same what actual expected)
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    set(errors "${errors}\n  ${what}: got [${actual}], want [${expected}]" PARENT_SCOPE)
  endif()
endfunction()

set(tintl_exports tuIntlInit tuIntlTerminate tuIntlUnloadTables tuIntlTranslateStr tuIntlStrCmp
    tuIntlSplitStr tuIntlHighestChar tuIntlNormalizeStr tuIntlCompressUnicode
    tuIntlDecompressUnicode tuIntlGetCompUnicodeNoOfBytes)
set(tfile_exports tFileOpen tFileRead tFileSeek tFileClose)

read_tables(${TINTL_DLL} exports dlls imports)
expect_same("TINTLW32.dll exports" "${exports}" "${tintl_exports}")
string(TOUPPER "${dlls}" dlls)
expect_same("TINTLW32.dll imports from" "${dlls}" "KERNEL32.DLL;TFILEW32.DLL")
foreach(name IN LISTS imports)
  if(name MATCHES "^tFile" AND NOT name IN_LIST tfile_exports)
    set(errors "${errors}\n  TINTLW32.dll imports ${name}, not an undecorated TFILEW32 export")
  endif()
endforeach()

read_tables(${TFILE_DLL} exports dlls imports)
expect_same("TFILEW32.dll exports" "${exports}" "${tfile_exports}")
string(TOUPPER "${dlls}" dlls)
expect_same("TFILEW32.dll imports from" "${dlls}" "KERNEL32.DLL")

if(errors)
  message(FATAL_ERROR "DLL tables:${errors}")
endif()
message(STATUS "TINTLW32.dll and TFILEW32.dll: exports and imports as expected")
