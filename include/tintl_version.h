/*
 * tintl_version.h - the version of tintl, included by tintl.h.
 *
 * The one place the version is kept: the build reads these three lines for
 * the shared libraries, the tools' --version, tintl.pc, the CMake package,
 * the Python package and the DLLs' version resources, and a test checks
 * that the Debian changelog agrees.  Only #defines here: the resource
 * compiler reads this file too.
 *
 * A program compiled against this header can tell which interface it was
 * compiled for:  #if TINTL_VERSION_MAJOR > 0 || TINTL_VERSION_MINOR >= 2
 */
#ifndef TINTL_VERSION_H
#define TINTL_VERSION_H

#define TINTL_VERSION_MAJOR 0
#define TINTL_VERSION_MINOR 2
#define TINTL_VERSION_PATCH 0

/* "MAJOR.MINOR.PATCH" */
#define TINTL_VERSION_STRING_(major, minor, patch) #major "." #minor "." #patch
#define TINTL_VERSION_STRING_OF_(major, minor, patch) TINTL_VERSION_STRING_(major, minor, patch)
#define TINTL_VERSION_STRING \
    TINTL_VERSION_STRING_OF_(TINTL_VERSION_MAJOR, TINTL_VERSION_MINOR, TINTL_VERSION_PATCH)

#endif
