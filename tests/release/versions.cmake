# The one version of include/tintl_version.h (VERSION, as CMake read it)
# wherever a version shows: the tools' --version, tintl.pc, the CMake
# package's version file, the Python package (its build backend and its
# __version__ in the source tree) and the Debian changelog.
#   cmake -DVERSION=X.Y.Z -DPC=... -DCONFIG_VERSION=... -DCHANGELOG=...
#         [-DTOOLS=tintl;tintl-mktables] [-DPYTHON=python3 -DPYTHON_DIR=bindings/python] -P versions.cmake
set(errors "")
macro(expect what got)
  if(NOT "${got}" STREQUAL "${VERSION}")
    string(APPEND errors "\n  ${what}: '${got}'")
  endif()
endmacro()

foreach(tool IN LISTS TOOLS)
  execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(name ${tool} NAME)
  string(REGEX REPLACE "^${name} " "" out "${out}")
  expect("${name} --version (exit ${rc})" "${out}")
endforeach()

file(STRINGS ${PC} line REGEX "^Version: ")
string(REGEX REPLACE "^Version: " "" line "${line}")
expect("tintl.pc" "${line}")

# The version file as find_package(tintl MAJOR.MINOR) reads it: the same
# version, compatible with its own major.minor and with no other major.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
math(EXPR next_major "${major} + 1")
foreach(request ${major_minor} ${next_major}.0)
  set(PACKAGE_FIND_VERSION ${request})
  string(REPLACE "." ";" parts ${request})
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_FIND_VERSION_PATCH 0)
  set(PACKAGE_FIND_VERSION_COUNT 2)
  unset(PACKAGE_VERSION_COMPATIBLE)
  unset(PACKAGE_VERSION_UNSUITABLE)
  include(${CONFIG_VERSION})
  expect("tintlConfigVersion.cmake" "${PACKAGE_VERSION}")
  if(request STREQUAL major_minor AND (NOT PACKAGE_VERSION_COMPATIBLE OR PACKAGE_VERSION_UNSUITABLE))
    string(APPEND errors "\n  find_package(tintl ${request}) would refuse ${PACKAGE_VERSION}")
  elseif(NOT request STREQUAL major_minor AND PACKAGE_VERSION_COMPATIBLE)
    string(APPEND errors "\n  find_package(tintl ${request}) would take ${PACKAGE_VERSION}")
  endif()
endforeach()

if(PYTHON)
  execute_process(COMMAND ${PYTHON} -c "import build_wheel, tintl; print(build_wheel.VERSION); print(tintl.__version__)"
                  WORKING_DIRECTORY ${PYTHON_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    string(APPEND errors "\n  python: ${err}")
  else()
    string(REPLACE "\n" ";" out "${out}")
    list(GET out 0 wheel)
    list(GET out 1 package)
    expect("the Python wheel" "${wheel}")
    expect("tintl.__version__" "${package}")
  endif()
endif()

if(CHANGELOG)
  file(STRINGS ${CHANGELOG} line LIMIT_COUNT 1)
  string(REGEX REPLACE "^tintl \\(([^)]*)\\).*" "\\1" line "${line}")
  expect("debian/changelog" "${line}")
endif()

if(errors)
  message(FATAL_ERROR "not version ${VERSION} (include/tintl_version.h):${errors}")
endif()
message(STATUS "version ${VERSION} everywhere")
