# Runs tintl-mktables as a user would and checks exit codes and messages.
# -DTOOL=path -DFIXTURES=dir -DWORK=dir
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect code pattern)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "tintl-mktables ${ARGN}: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "tintl-mktables ${ARGN}: output does not match '${pattern}':\n${out}${err}")
  endif()
endfunction()

expect(2 "usage: tintl-mktables")
expect(2 "usage: tintl-mktables" check)
expect(0 "" ${FIXTURES}/good.manifest ${WORK}/good.tb)
expect(0 "good.tb: sound" check ${WORK}/good.tb)
# The same manifest gives the same bytes.
expect(0 "" ${FIXTURES}/good.manifest ${WORK}/again.tb)
file(SHA256 ${WORK}/good.tb first)
file(SHA256 ${WORK}/again.tb second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two builds of good.manifest differ")
endif()
expect(0 "1252 -> 1200 +512 bytes.*1200 -> 932 .*sort tables: 4 directory entries, 1 languages\n  de variant 0: weights [0-9]+ bytes.*de variant 3.*fallback table: [0-9]+ bytes"
       list ${WORK}/good.tb)
expect(1 "bad_keyword.manifest:3: unknown keyword \"codepages\"" ${FIXTURES}/bad_keyword.manifest ${WORK}/bad.tb)
expect(1 "bad_converter.manifest:2: cannot open ICU converter no-such-converter"
       ${FIXTURES}/bad_converter.manifest ${WORK}/bad.tb)
if(EXISTS ${WORK}/bad.tb OR EXISTS ${WORK}/bad.tb.partial)
  message(FATAL_ERROR "a failed build left an output file behind")
endif()
expect(1 "cannot write ${WORK}/no/such/dir/x.tb" ${FIXTURES}/good.manifest ${WORK}/no/such/dir/x.tb)
expect(1 "cannot read ${WORK}/missing.manifest" ${WORK}/missing.manifest ${WORK}/x.tb)
expect(1 "cannot read ${WORK}/missing.tb" check ${WORK}/missing.tb)

file(WRITE ${WORK}/short.tb "not a table file")
expect(1 "short.tb: offset 0 \\(0x0\\): the file has 16 bytes, less than the 132-byte header" check ${WORK}/short.tb)
expect(1 "offset 0 \\(0x0\\): the file has 16 bytes" list ${WORK}/short.tb)

