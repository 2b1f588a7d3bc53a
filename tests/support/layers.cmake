# Checks the include structure of the library's sources (cmake -P, with
# SOURCE_DIR set to src/): each folder includes only the layers below it,
#
#   format  <-  store  <-  translate, collate, compress
#   platform and tfile beside them,
#
# and no file reaches itself through its includes.  Fails naming the
# offending include or cycle.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<src>")
endif()

# What each folder may include besides itself.
set(allowed_format "")
set(allowed_cpu "")
set(allowed_platform "")
set(allowed_tfile "")
set(allowed_store format platform)
set(allowed_translate format store platform cpu)
set(allowed_collate format store platform cpu)
set(allowed_compress format cpu)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(problems "")
foreach(file IN LISTS sources)
  get_filename_component(layer ${file} DIRECTORY)
  if(NOT DEFINED allowed_${layer})
    list(APPEND problems "${file}: folder ${layer} has no place among the layers")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(edges_${file} "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    if(NOT EXISTS ${SOURCE_DIR}/${target})
      continue()  # a public header (include/) or a system one
    endif()
    get_filename_component(to ${target} DIRECTORY)
    if(NOT to STREQUAL layer AND NOT to IN_LIST allowed_${layer})
      list(JOIN allowed_${layer} ", " below)
      list(APPEND problems "${file} includes ${target}: ${layer} may include only itself and: ${below}")
    endif()
    list(APPEND edges_${file} ${target})
  endforeach()
endforeach()

# No cycle: files whose includes are all settled settle in turn; whatever
# never settles lies on a cycle or leads into one.
set(left ${sources})
set(settled "")
set(progress TRUE)
while(progress)
  set(progress FALSE)
  set(still "")
  foreach(file IN LISTS left)
    set(ready TRUE)
    foreach(next IN LISTS edges_${file})
      if(NOT next IN_LIST settled)
        set(ready FALSE)
        break()
      endif()
    endforeach()
    if(ready)
      list(APPEND settled ${file})
      set(progress TRUE)
    else()
      list(APPEND still ${file})
    endif()
  endforeach()
  set(left ${still})
endwhile()
if(left)
  list(JOIN left ", " shown)
  list(APPEND problems "include cycle: each of these lies on one or leads into one: ${shown}")
endif()

if(problems)
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "src/ layers:\n  ${shown}")
endif()
list(LENGTH sources count)
message(STATUS "src/ layers: ${count} files, no include outside its layers, no cycle")
