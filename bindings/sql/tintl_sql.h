/*
 * tintl_sql.h - what the SQL extensions (bindings/sqlite, bindings/postgresql)
 * share: finding the table file, handles kept per language, code-page names,
 * text between SQL's UTF-8 and the library's code pages, and comparison.
 *
 * One TsState belongs to one database connection (SQLite) or one backend
 * (PostgreSQL), which never calls it from two threads at once.  It opens each
 * handle once, on first use, and keeps it until ts_free or ts_set_tables.
 * Every function returns 0 or -1 with a message in err; nothing here prints,
 * throws or jumps, so a caller may free what it holds before it raises the
 * error in its own way.  Output buffers come from malloc; the caller frees
 * them (free) or hands them on.
 */
#ifndef TINTL_SQL_H
#define TINTL_SQL_H

#include <stddef.h>
#include <stdint.h>

#include "tintl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code pages the extensions convert themselves; the library speaks UTF-16LE. */
#define TS_CP_UTF8 65001u
#define TS_CP_UTF16BE 1201u

typedef struct {
    char text[320];
} TsError;

typedef struct {
    uint8_t *data;
    size_t len, cap;
} TsBuf;

typedef struct TsState TsState;

/* errors= of ts_encode */
typedef enum { TS_STRICT, TS_REPLACE, TS_IGNORE } TsErrors;

TsState *ts_new(void);
void ts_free(TsState *state);

/* Names the table file: a directory holding TUINTL.TB, or that file itself.
   NULL or "" goes back to the default rules: $TINTL_TABLES, then the
   installed data directory.  Every open handle is closed.  A place that holds
   no table file is an error, and the state keeps what it had. */
int ts_set_tables(TsState *state, const char *place, TsError *err);
/* The directory in use (found by the rules on first call), or NULL. */
const char *ts_tables(TsState *state, TsError *err);

/* Counts the times ts_set_tables closed the handles: a caller that keeps a
   handle keeps it while this stays the same. */
unsigned ts_generation(const TsState *state);

/* The handle for a language ("de"; case ignored); NULL with err. */
IntlHandle *ts_handle(TsState *state, const char *language, TsError *err);
/* Whether the table file has sort variant `variant` for the language; -1
   with err when the handle cannot be had. */
int ts_has_variant(TsState *state, const char *language, int variant, TsError *err);

/* A code page by number or by any name the tintl tool takes ("cp850",
   "windows-1252", "latin1", "utf-8", "1252"), matched loosely. */
int ts_codepage(const char *name, size_t len, uint32_t *cp, TsError *err);
const char *ts_codepage_label(uint32_t cp, char *buf, size_t size);  /* "ibm850", or "cp4711" */

/* Bytes in a code page to UTF-8, UTF-8 to a code page (errors as TsErrors:
   a character the page lacks), and from one code page into another as the
   library translates (characters the target lacks become its "?" or
   stand-in).  Malformed input (UTF-8, UTF-16, Shift-JIS) is an error. */
int ts_decode(TsState *state, const uint8_t *src, size_t len, uint32_t cp, TsBuf *out, TsError *err);
int ts_encode(TsState *state, const uint8_t *utf8, size_t len, uint32_t cp, TsErrors errors, TsBuf *out,
              TsError *err);
int ts_translate(TsState *state, const uint8_t *src, size_t len, uint32_t from, uint32_t to, TsBuf *out,
                 TsError *err);
int ts_errors_mode(const char *name, size_t len, TsErrors *mode, TsError *err);

/* Compares two UTF-8 texts by the language's rules: variant 0 to 3, or -1
   for the multi-level order.  Malformed UTF-8 is read a byte as U+FFFD.
   *result is -1, 0 or 1. */
int ts_compare(TsState *state, IntlHandle *handle, const uint8_t *a, size_t alen, const uint8_t *b, size_t blen,
               int variant, int *result, TsError *err);

/* The sort key of a UTF-8 text (variant 0 to 3, or -1 for the multi-level
   order): bytes whose memcmp order is the comparison's, appended to out
   (which a caller may keep and empty for the next key).  Malformed UTF-8
   is an error. */
int ts_sortkey(TsState *state, IntlHandle *handle, const uint8_t *utf8, size_t len, int variant, TsBuf *out,
               TsError *err);

/* A sort key as plain ASCII text without NUL whose memcmp order (SQL's
   BINARY) is the key's: its bits seven at a time, the last group padded
   with zero bits; a group g below 126 is the character g + 1, 126 and 127
   are 0x7F then 0x01 or 0x02.  Writes at most TS_KEY_TEXT_ROOM(len)
   characters to out (no terminating NUL) and returns their count. */
#define TS_KEY_TEXT_ROOM(len) (2 * ((8 * (size_t)(len) + 6) / 7))
size_t ts_key_text(const uint8_t *key, size_t len, char *out);

void ts_buf_free(TsBuf *buf);

#ifdef __cplusplus
}
#endif

#endif /* TINTL_SQL_H */
