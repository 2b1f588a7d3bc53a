/*
 * tfile.h - the file-access layer that tintl reads its table file through.
 *
 * It ships as its own shared library (libtfile.so, TFILEW32.dll) so that an
 * application may put its own implementation of these four functions in
 * front of it.  A replacement must keep the contract below; tintl relies on
 * nothing else.
 *
 * Statuses: 0 is success.  Failures never collide with tintl's own codes
 * (0, 2, 0xC01 to 0xCFF):
 *   0x1000 + n  the operating system's error number n (errno on POSIX,
 *               GetLastError() on Windows, n below 0x1000)
 *   0x2001      TFILE_ERR_SHORT_READ: fewer bytes than asked for were left
 *   0x2002      TFILE_ERR_MODE: a mode other than read-only was asked for
 *   0x2003      TFILE_ERR_ORIGIN: a seek origin other than 0, 1 or 2
 *   0x2004      TFILE_ERR_BAD_FILE: not a handle that tFileOpen returned
 *   0x2005      TFILE_ERR_PATH: null or overlong path
 *   0x2006      TFILE_ERR_RANGE: a seek position outside 0 to 0xFFFFFFFF
 *
 * Paths: "\" counts as a directory separator as well as "/", so
 * "tables\TUINTL.TB" and "tables/\TUINTL.TB" both open tables/TUINTL.TB.
 *
 * Threads: each open file has its own position; one file handle must not
 * be used by two threads at once.  Any number of opens of one file may
 * exist side by side.
 */
#ifndef TFILE_H
#define TFILE_H

#include <stdint.h>

#ifndef TFILE_API
#  if defined(TFILE_STATIC)
#    define TFILE_API
#  elif defined(_WIN32)
#    if defined(TFILE_BUILDING)
#      define TFILE_API __declspec(dllexport)
#    else
#      define TFILE_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__) && defined(TFILE_BUILDING)
#    define TFILE_API __attribute__((visibility("default")))
#  else
#    define TFILE_API
#  endif
#endif

#ifndef TFILE_CALL
#  if defined(_WIN32) && !defined(_WIN64)
#    define TFILE_CALL __stdcall
#  else
#    define TFILE_CALL
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Mode bits of tFileOpen.  Only reading is supported: 65 (read, others may
 * read too) is what tintl passes; a mode with TFILE_MODE_WRITE fails. */
#define TFILE_MODE_READ       ((uint16_t)0x0001) /* open for reading (required) */
#define TFILE_MODE_WRITE      ((uint16_t)0x0002) /* open for writing: not supported */
#define TFILE_MODE_SHARE_READ ((uint16_t)0x0040) /* others may open it for reading */

#define TFILE_SEEK_SET ((uint16_t)0) /* offset from the start */
#define TFILE_SEEK_CUR ((uint16_t)1) /* offset from the current position */
#define TFILE_SEEK_END ((uint16_t)2) /* offset from the end */

#define TFILE_ERR_OS_BASE    ((uint32_t)0x1000)
#define TFILE_ERR_SHORT_READ ((uint32_t)0x2001)
#define TFILE_ERR_MODE       ((uint32_t)0x2002)
#define TFILE_ERR_ORIGIN     ((uint32_t)0x2003)
#define TFILE_ERR_BAD_FILE   ((uint32_t)0x2004)
#define TFILE_ERR_PATH       ((uint32_t)0x2005)
#define TFILE_ERR_RANGE      ((uint32_t)0x2006)

/* Open path for reading, positioned at its start; *file receives the
 * handle.  On failure *file is unchanged. */
TFILE_API uint32_t TFILE_CALL tFileOpen(const char *path, uint16_t mode, uint32_t *file);

/* Read exactly count bytes into buffer.  *got (may be null) receives the
 * number of bytes read, also on a short read, which fails with
 * TFILE_ERR_SHORT_READ. */
TFILE_API uint32_t TFILE_CALL tFileRead(uint32_t file, void *buffer, uint32_t count, uint32_t *got);

/* Move the position to offset from origin (TFILE_SEEK_*; the offset is
 * unsigned, so only forward from SEEK_CUR and SEEK_END).  *position (may be
 * null) receives the new position from the start. */
TFILE_API uint32_t TFILE_CALL tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position);

/* Close the file; the handle must not be used again. */
TFILE_API uint32_t TFILE_CALL tFileClose(uint32_t file);

#ifdef __cplusplus
}
#endif

#endif /* TFILE_H */
