# The Windows release archive of this width, tintl-X.Y.Z-win32.zip or
# -win64.zip: the DLLs (bin/), their MinGW import libraries and
# module-definition files (lib/), the headers (include/), the default table
# file (share/tintl/TUINTL.TB) and README.txt.  The cross build has no table
# compiler, so the table file comes from a native build (it is the same on
# every host): TINTL_NATIVE_BUILD's, or TINTL_RELEASE_TABLES.  With one,
# the archive is part of the build; tests/release unpacks it and runs
# programs built against its contents alone.
set(TINTL_RELEASE_TABLES "" CACHE FILEPATH "The TUINTL.TB of the Windows release archive")
if(NOT TINTL_RELEASE_TABLES AND TINTL_NATIVE_BUILD)
  set(TINTL_RELEASE_TABLES ${TINTL_NATIVE_BUILD}/tables/TUINTL.TB)
endif()
if(NOT TINTL_RELEASE_TABLES)
  return()
endif()

set(TINTL_RELEASE_NAME tintl-${PROJECT_VERSION}-win${TINTL_WIN_BITS})
set(TINTL_RELEASE_ARCHIVE ${PROJECT_BINARY_DIR}/release/${TINTL_RELEASE_NAME}.zip)
set(stage ${PROJECT_BINARY_DIR}/release/${TINTL_RELEASE_NAME})
configure_file(${PROJECT_SOURCE_DIR}/cmake/win_release_README.txt.in ${PROJECT_BINARY_DIR}/release/README.txt @ONLY)
set(headers ${PROJECT_SOURCE_DIR}/include/tintl.h ${PROJECT_SOURCE_DIR}/include/tintl_version.h
    ${PROJECT_SOURCE_DIR}/include/tfile.h)
add_custom_command(OUTPUT ${TINTL_RELEASE_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/bin ${stage}/lib ${stage}/include ${stage}/share/tintl
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tintl> $<TARGET_FILE:tfile> ${stage}/bin
  COMMAND ${CMAKE_STRIP} --strip-debug ${stage}/bin/${TINTL_DLL_NAME}.dll ${stage}/bin/${TFILE_DLL_NAME}.dll
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:tintl> $<TARGET_LINKER_FILE:tfile> ${stage}/lib
  COMMAND ${CMAKE_COMMAND} -E copy ${TINTL_WIN32_DEF} ${stage}/lib/${TINTL_DLL_NAME}.def
  COMMAND ${CMAKE_COMMAND} -E copy ${TFILE_WIN32_DEF} ${stage}/lib/${TFILE_DLL_NAME}.def
  COMMAND ${CMAKE_COMMAND} -E copy ${headers} ${stage}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${TINTL_RELEASE_TABLES} ${stage}/share/tintl
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/release/README.txt ${PROJECT_SOURCE_DIR}/LICENSE ${stage}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${TINTL_RELEASE_ARCHIVE}.tmp --format=zip ${TINTL_RELEASE_NAME}
  COMMAND ${CMAKE_COMMAND} -E rename ${TINTL_RELEASE_ARCHIVE}.tmp ${TINTL_RELEASE_ARCHIVE}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/release
  DEPENDS tintl tfile ${TINTL_WIN32_DEF} ${TFILE_WIN32_DEF} ${headers} ${TINTL_RELEASE_TABLES}
          ${PROJECT_BINARY_DIR}/release/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Writing the release archive ${TINTL_RELEASE_NAME}.zip"
  VERBATIM)
add_custom_target(release_archive ALL DEPENDS ${TINTL_RELEASE_ARCHIVE})
