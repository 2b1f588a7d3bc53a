# Installs the build into a fresh prefix, then builds and runs a C consumer
# against it with find_package and with pkg-config.  LIBDIR is the build's
# CMAKE_INSTALL_LIBDIR (lib, or lib/<triplet> in a Debian package build).
include(${CMAKE_CURRENT_LIST_DIR}/prefix.cmake)
foreach(f include/tintl.h include/tintl_version.h include/tfile.h ${LIBDIR}/libtintl.so ${LIBDIR}/libtintl.so.1
          ${LIBDIR}/libtfile.so ${LIBDIR}/libtfile.so.1 ${LIBDIR}/cmake/tintl/tintlConfig.cmake
          ${LIBDIR}/pkgconfig/tintl.pc)
  if(NOT EXISTS ${WORK_DIR}/prefix/${f})
    message(FATAL_ERROR "missing from the install: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer build failed")
endif()
# Built without install RPATHs (a distribution's package), libtintl finds
# libtfile through the loader's path, which stands in for the system's.
if(SKIP_INSTALL_RPATH)
  set(ENV{LD_LIBRARY_PATH} ${WORK_DIR}/prefix/${LIBDIR})
endif()
execute_process(COMMAND ${WORK_DIR}/build/consumer ${WORK_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer failed: ${rc}")
endif()
execute_process(COMMAND ${WORK_DIR}/build/consumer_own_tfile ${WORK_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer with its own file layer failed: ${rc}")
endif()
# pkg-config, relocated: the .pc file finds the prefix from where it lies
# (unless the build wrote the install prefix into it).
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG AND RELOCATABLE_PC)
  set(ENV{PKG_CONFIG_PATH} ${WORK_DIR}/prefix/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --variable=includedir tintl OUTPUT_VARIABLE dir RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc OR NOT EXISTS "${dir}/tintl.h")
    message(FATAL_ERROR "pkg-config includedir: ${dir}")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} --variable=tablesdir tintl OUTPUT_VARIABLE dir RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${dir}" dir)
  file(REAL_PATH "${WORK_DIR}/prefix/share/tintl" expected)
  if(rc OR NOT dir STREQUAL expected)
    message(FATAL_ERROR "pkg-config tablesdir: ${dir}, not ${expected}")
  endif()
endif()
