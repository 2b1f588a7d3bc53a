/*
 * tintl.h - international text: code-page translation, collation and
 * compressed Unicode, with a plain C interface.
 *
 * A handle opened with tuIntlInit() on a directory holding the table file
 * "TUINTL.TB" translates text between code pages through Unicode, compares
 * texts by a language's sorting rules and normalises text.  The compressed
 * Unicode functions need no handle.
 *
 * Conventions shared by every function:
 *   - The return value is a status: INTL_OK (0), one of the INTL_ERR_* codes
 *     below, or a non-zero status of the file-access layer (tfile.h) passed
 *     up unchanged.  tuIntlGetCompUnicodeNoOfBytes() alone returns a count.
 *   - Lengths are byte counts, also for Unicode text (two bytes a character),
 *     unless a function says otherwise.  Unicode text is UTF-16 little-endian
 *     code units (code page 1200); surrogates are plain units.  That is its
 *     layout in memory on every host, also where a parameter is typed
 *     uint16_t: on a big-endian machine each unit lies low byte first, so a
 *     caller that fills such a buffer with 16-bit values swaps their bytes
 *     (and swaps them back on reading what the library wrote).
 *   - The caller owns every text buffer; the library reads and writes them
 *     during the call and keeps no pointer to them.
 *   - Threads: a handle must not be used by two threads at once.  Separate
 *     handles share nothing.  The compressed-Unicode functions may run
 *     anywhere at any time on distinct buffers.
 *   - The library keeps no global state, writes no files and prints nothing.
 */
#ifndef TINTL_H
#define TINTL_H

#include <stdint.h>

#include "tintl_version.h" /* TINTL_VERSION_MAJOR, _MINOR, _PATCH, _STRING */

/* ------------------------------------------------------------------------
 * Linkage.  TINTL_API decorates the exports (dllexport while the library
 * itself is built, dllimport for its users on Windows, default visibility
 * on ELF); define TINTL_STATIC when linking the library's objects directly.
 * TINTL_CALL is the calling convention: __stdcall on 32-bit Windows.  Both
 * may be defined by the user before this header is included.
 * ------------------------------------------------------------------------ */
#ifndef TINTL_API
#  if defined(TINTL_STATIC)
#    define TINTL_API
#  elif defined(_WIN32)
#    if defined(TINTL_BUILDING)
#      define TINTL_API __declspec(dllexport)
#    else
#      define TINTL_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__) && defined(TINTL_BUILDING)
#    define TINTL_API __attribute__((visibility("default")))
#  else
#    define TINTL_API
#  endif
#endif

#ifndef TINTL_CALL
#  if defined(_WIN32) && !defined(_WIN64)
#    define TINTL_CALL __stdcall
#  else
#    define TINTL_CALL
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Types and constants
 * ------------------------------------------------------------------------ */

typedef uint16_t CodePageId;           /* a code page number */
typedef uint32_t IntlStatus;           /* 0 = success */
typedef struct IntlHandle IntlHandle;  /* opaque to callers */

/* The Windows GDI header has a CP_NONE of its own, also 0: this one replaces
   it.  Include <windows.h> before this header (or define NOGDI). */
#ifdef CP_NONE
#undef CP_NONE
#endif
#define CP_NONE     ((CodePageId)0)     /* no translation */
#define CP_SJIS     ((CodePageId)932)   /* Shift-JIS, one or two bytes a character */
#define CP_UNICODE  ((CodePageId)1200)  /* UTF-16LE, the pivot of every translation */
#define CP_SJIS_ALT ((CodePageId)17316) /* Shift-JIS read towards single-byte code pages */

#define INTL_OK                   ((IntlStatus)0)
#define INTL_ERR_NO_MEMORY        ((IntlStatus)2)     /* an allocation failed */
#define INTL_ERR_BAD_HANDLE       ((IntlStatus)0xC01) /* null handle or not an open handle */
#define INTL_ERR_TABLE_VERSION    ((IntlStatus)0xC02) /* table file version is not 3 */
#define INTL_ERR_NO_CONV_TABLE    ((IntlStatus)0xC03) /* no table for the code-page pair */
#define INTL_ERR_NO_SORT_TABLE    ((IntlStatus)0xC04) /* no sort table for language/variant */
#define INTL_ERR_BUFFER_TOO_SMALL ((IntlStatus)0xC05) /* compressed-Unicode buffer too small */
#define INTL_ERR_SORT_TABLE_KIND  ((IntlStatus)0xC06) /* sort table of an unknown kind */
#define INTL_ERR_PATH_TOO_LONG    ((IntlStatus)0xC07) /* directory + "TUINTL.TB" over 263 bytes */

/* Comparison flags (tuIntlStrCmp); tuIntlHighestChar reads the variant bits. */
#define INTL_SORT_VARIANT_MASK     ((uint16_t)0x0003) /* sort variant 0 to 3 */
#define INTL_CMP_FOLD_CASE         ((uint16_t)0x0004)
#define INTL_CMP_IGNORE_LEFT_TAIL  ((uint16_t)0x0010)
#define INTL_CMP_IGNORE_RIGHT_TAIL ((uint16_t)0x0020)
/* Sort keys (tuIntlSortKey): the multi-level order instead of one variant. */
#define INTL_SORT_LEVELS           ((uint16_t)0x0100)

/* ------------------------------------------------------------------------
 * Handle lifecycle
 * ------------------------------------------------------------------------ */

/*
 * tuIntlInit - open the table file and create a handle.
 *
 * directory:  the directory holding "TUINTL.TB"; null or "" for the bare
 *             name.  A "\" is appended unless it ends in one (the file
 *             layer takes "\" as a separator on every platform).  The whole
 *             path with its terminator must fit in 264 bytes.
 * cacheLimit: most conversion tables resident at once; 0 = no bound; 1 is
 *             taken as 2.
 * language:   two letters, either case ("en", "DE"); exactly two bytes are
 *             read, no terminator is needed.
 * handle:     receives the new handle on success; unchanged on failure.
 *
 * Only the file's header and its two directories are read; every table is
 * read later, when a call first needs it.
 *
 * Returns INTL_OK; INTL_ERR_NO_MEMORY; INTL_ERR_TABLE_VERSION;
 * INTL_ERR_PATH_TOO_LONG; INTL_ERR_BAD_HANDLE when language or handle is
 * null; or the file layer's status (no file, short file).  On failure
 * nothing stays allocated or open.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlInit(const char *directory, uint16_t cacheLimit,
                                           const char *language, IntlHandle **handle);

/*
 * tuIntlTerminate - release every table, close the file, free the handle.
 *
 * Returns INTL_ERR_BAD_HANDLE (nothing changed) for a null or closed
 * handle, otherwise the file layer's close status; the handle is gone
 * either way and must not be used again.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlTerminate(IntlHandle *handle);

/*
 * tuIntlUnloadTables - release every table read so far; the handle stays
 * usable and reads tables again on demand.  Always INTL_OK, also for a
 * null or closed handle.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlUnloadTables(IntlHandle *handle);

/* ------------------------------------------------------------------------
 * Translation
 * ------------------------------------------------------------------------ */

/*
 * tuIntlTranslateStr - translate srcLen bytes of text from code page fromCp
 * into code page toCp, through Unicode.
 *
 * dst may equal src (in place).  dst has no size argument: it must hold the
 * output, which is at most 2 * srcLen bytes (exactly 2 * srcLen for a
 * single-byte source translated to CP_UNICODE, two bytes a character for a
 * Shift-JIS one; srcLen / 2 bytes for CP_UNICODE to a single-byte code
 * page; srcLen for single-byte to single-byte).  No terminator is appended
 * and no length is reported.
 * Equal code pages, or CP_NONE on either side, copy the text.  Characters
 * the target lacks become "?" (0x3F) after a look in the fallback table.
 * reserved1 and reserved2 are not used; pass 0.
 *
 * Returns INTL_OK; INTL_ERR_BAD_HANDLE; INTL_ERR_NO_CONV_TABLE;
 * INTL_ERR_NO_MEMORY; or the file layer's status.
 *
 * Shift-JIS (CP_SJIS) text: a byte 0x81-0x9F or 0xE0-0xFC starts a two-byte
 * character, whatever the byte after it is, so the source alone says where
 * each character ends and how long the output is.  In place, the unread
 * rest of the source is moved on whenever the output would catch up with
 * it; dst must then hold 2 * srcLen bytes.  CP_SJIS to CP_UNICODE reads the
 * code page owner's table:
 *   - lead bytes 0xF0-0xF9 are the user-defined area, U+E000-U+E757 (188
 *     codes a lead byte, trail bytes 0x40-0x7E then 0x80-0xFC), and those
 *     characters encode back to their codes;
 *   - a code without a character, all of lead byte 0xEF among them,
 *     produces U+FFFD;
 *   - a lead byte followed by a byte that cannot be a trail byte (below
 *     0x40, 0x7F, above 0xFC) produces one U+FFFD for both bytes: the
 *     second byte is consumed, not read again.  (Python's cp932 with
 *     errors="replace" reads it again as a character of its own; here that
 *     would make the output longer than callers, told no length, count
 *     from the lead bytes.  To keep such a byte, split the text before it.)
 *
 * Source text and table files are outside input; whatever they hold, no
 * byte is read past srcLen or past a table's size, and:
 *   - a CP_UNICODE source of odd srcLen: the last byte is not read and
 *     produces nothing (srcLen / 2 rounded down units are translated);
 *   - a Shift-JIS lead byte as the last source byte produces "?" (U+003F);
 *   - a two-byte code whose cell lies at or past the end of the 932 grid
 *     (a table file with a short grid) produces U+003F;
 *   - a table shorter than its direct part (512 bytes, or 256 for Unicode to
 *     a single-byte code page) gives "?" for every value whose direct entry
 *     lies past its size, and has no pair list;
 *   - a pair list that is not sorted by key: a lookup gives the value of a
 *     pair with that key or "?"; which, when several could answer, and
 *     whether a listed key is found at all, is not promised.
 * A U+003F decoded this way is translated like a "?" in the text (never
 * looked up in the fallback table); a "?" that a Unicode to code-page table
 * gives for another character is, as for any character the target lacks.
 *
 * On failure: a missing table or one that cannot be read leaves dst
 * untouched.  A failure part-way (the fallback table, or a Shift-JIS
 * table read again whole at the first character that needs more than its
 * first 512 bytes) leaves the output of the
 * earlier characters in dst, "?" for the current one if the fallback table
 * failed, and nothing after it; in place the bytes past that output are
 * unspecified.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlTranslateStr(IntlHandle *handle, CodePageId fromCp,
        const void *src, uint32_t srcLen, CodePageId toCp, void *dst,
        uint32_t reserved1, uint32_t reserved2);

/* ------------------------------------------------------------------------
 * Collation and text services
 * ------------------------------------------------------------------------ */

/*
 * tuIntlStrCmp - compare two texts in code page codePage by the sorting
 * rules of the handle's language.
 *
 * leftLen, rightLen: byte lengths.  flags: the sort variant (low two bits)
 * and INTL_CMP_* bits.  *result receives -1, 0 or +1.
 *
 * Texts are weighed character by character (single-byte text through the
 * code page's table to Unicode) with the sort table's expansions and
 * contractions; texts that come out equal after an expansion are compared
 * once more through the normalisation table.  Two characters that both
 * weigh 0x0FFF (the weight of every character the table does not list) are
 * ordered by Unicode value.  INTL_CMP_IGNORE_LEFT_TAIL / _RIGHT_TAIL: the
 * rest of the left / right text does not count once the other text has
 * ended.  Trailing zero bytes never make a text sort later.  CP_SJIS text is
 * compared byte by byte without tables, a to z taken as A to Z unless bit
 * 0x0001 is set without INTL_CMP_FOLD_CASE.
 *
 * CP_UNICODE lengths should be even; an odd last byte is ignored.  A sort
 * table that breaks the file's rules never makes the comparison read
 * outside the tables or texts, or loop: a marker whose sub-table is absent
 * or whose index lies past the sub-table's end, and an expansion whose first
 * character lies past the weight table, weigh 0x0FFF; an expansion whose
 * second character is 0 fills one step only; a chain of expansions longer
 * than the expansion table has entries (which must be a cycle) weighs
 * 0x0FFF at the link that would repeat.
 *
 * *result is untouched on every failure, except that it holds 0 when the
 * normalisation table cannot be read for the second comparison.
 *
 * Returns INTL_OK; INTL_ERR_BAD_HANDLE; INTL_ERR_NO_CONV_TABLE;
 * INTL_ERR_NO_SORT_TABLE; INTL_ERR_SORT_TABLE_KIND; INTL_ERR_NO_MEMORY; or
 * the file layer's status.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlStrCmp(IntlHandle *handle, CodePageId codePage,
        const void *left, uint32_t leftLen, const void *right, uint32_t rightLen,
        uint16_t flags, int16_t *result);

/*
 * The multi-level order (tuIntlStrCmpLevels, tuIntlSortKey with
 * INTL_SORT_LEVELS): texts are ordered by their primary level; texts tied
 * there by their accents level; then by their case level; then by their
 * code units (16-bit units for CP_UNICODE, bytes otherwise).  An accent or
 * a case difference anywhere in a text thus counts less than a letter
 * difference later in it.
 *
 *   - The primary level is sort variant 0, or variant 3 (the language's
 *     alternative order: German phonebook, traditional Spanish and the
 *     like) when the variant bits of flags are 3; the bits 1 and 2 select
 *     variant 0.  The accents level is variant 1 and the case level variant
 *     2, after either primary.
 *   - A level weighs a text as the first pass of tuIntlStrCmp with that
 *     variant weighs it (expansions, contractions), and two texts' levels
 *     compare weight by weight, a level that ends first sorting first.  At
 *     the primary level two unlisted characters (weight 0x0FFF) are ordered
 *     by Unicode value, as in tuIntlStrCmp; at the accents and case levels
 *     they tie, and the code units order them.  The second pass does not
 *     take part: the later levels order what a level ties.  Trailing zero
 *     characters count at the code-unit level only.
 *   - INTL_CMP_FOLD_CASE ends the order after the accents level: texts that
 *     differ in case only (or in code units the three variants weigh alike)
 *     are equal.  The tail bits have no effect.
 *   - A language without a table for variant 1 or 2 has no such level (its
 *     ties fall to the next); without the primary's table the call fails
 *     with INTL_ERR_NO_SORT_TABLE.
 *   - CP_SJIS text: bytes with a to z taken as A to Z, then (unless
 *     INTL_CMP_FOLD_CASE) the bytes as they stand; no table is read.
 * Without INTL_CMP_FOLD_CASE the order is total: only texts with the same
 * code units are equal.
 */

/*
 * tuIntlStrCmpLevels - compare two texts in code page codePage by the
 * multi-level order above; *result receives -1, 0 or +1.  Arguments and
 * lengths as for tuIntlStrCmp; flags: the variant bits (3 for the
 * alternative primary) and INTL_CMP_FOLD_CASE.  The answer is the sign of
 * memcmp of the two texts' tuIntlSortKey keys with INTL_SORT_LEVELS and the
 * same flags, without building them; nothing is allocated beyond table
 * loads.  *result is untouched on failure.
 *
 * Returns INTL_OK; INTL_ERR_BAD_HANDLE; INTL_ERR_NO_CONV_TABLE;
 * INTL_ERR_NO_SORT_TABLE; INTL_ERR_SORT_TABLE_KIND; INTL_ERR_NO_MEMORY; or
 * the file layer's status.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlStrCmpLevels(IntlHandle *handle, CodePageId codePage,
        const void *left, uint32_t leftLen, const void *right, uint32_t rightLen,
        uint16_t flags, int16_t *result);

/*
 * tuIntlSortKey - the sort key of textLen bytes of text in code page
 * codePage: a byte string such that two texts' keys, compared as unsigned
 * bytes (memcmp over the shorter length, then the shorter first), are in
 * the texts' order.
 *
 * flags: with INTL_SORT_LEVELS, the multi-level order above (the variant
 * bits and INTL_CMP_FOLD_CASE as for tuIntlStrCmpLevels), and memcmp of two
 * keys then has the sign of tuIntlStrCmpLevels, always.  Without it, the
 * order of tuIntlStrCmp with the variant flags & 3 (and for CP_SJIS the
 * folding bits 0x0001 and INTL_CMP_FOLD_CASE as there); the tail bits have
 * no effect.  A key of one variant holds the first pass and then the
 * second, so that texts the first pass ties fall to the second as in
 * tuIntlStrCmp.  For texts that do not end in a zero character, wherever
 * tuIntlStrCmp with the tail bits clear answers -1 or +1, memcmp of the
 * keys has that sign, and keys are equal only where it answers 0.  (It
 * answers 0 for some texts whose keys differ: texts that the first pass
 * ties and that hold no expanding character.)  A text's trailing zero
 * characters are left out of its key: it gets the key of the text without
 * them, so keys order as tuIntlStrCmp orders the texts without them.
 * tuIntlStrCmp itself ignores them only once the other text has ended,
 * which is not always a total order (where U+0000 weighs as U+0001 does,
 * "\xDF" = "\xDF\0" and "\xDF" < "ss\x01" but "\xDF\0" > "ss\x01"), so no
 * key could follow it there.
 *
 * key, capacity: the caller's buffer and its size in bytes.  *keyLen
 * receives the key's length.  When the key is longer than capacity, its
 * first capacity bytes are written, *keyLen receives the whole length
 * (UINT32_MAX if that does not fit) and INTL_ERR_BUFFER_TOO_SMALL is
 * returned: key may be null with capacity 0 to learn the length.  Keys of
 * a text in different single-byte code pages (or in CP_UNICODE) are the
 * same where the characters are, but for the code-unit level.  A
 * multi-level key of a plain word is about one byte a letter and a byte
 * for the later levels, more where accents or capitals tell it apart;
 * each step takes at most 5 bytes a level (an expansion adds a step).
 * Nothing is read past textLen, nothing written past capacity, and nothing
 * allocated beyond table loads; the handle keeps what the keys work out
 * from the tables once per weight.  A key of one variant loads the
 * normalisation table.  Keys are comparable only with keys made by the
 * same library version from the same table file: the bytes of a key
 * change between versions, so keys stored by another version (in a
 * database column or an index) must be built again.
 *
 * Returns INTL_OK; INTL_ERR_BUFFER_TOO_SMALL (also for a null keyLen, or
 * a null key with a capacity, with nothing written); INTL_ERR_BAD_HANDLE;
 * INTL_ERR_NO_CONV_TABLE; INTL_ERR_NO_SORT_TABLE; INTL_ERR_SORT_TABLE_KIND;
 * INTL_ERR_NO_MEMORY; or the file layer's status.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlSortKey(IntlHandle *handle, CodePageId codePage,
        const void *text, uint32_t textLen, uint16_t flags, uint8_t *key, uint32_t capacity,
        uint32_t *keyLen);

/*
 * tuIntlSplitStr - move a proposed split point, splitLen bytes into text,
 * so that it does not cut a contraction; *length receives the adjusted
 * byte length.
 *
 * *length holds the text's total length in bytes on entry.  The sort table
 * used is the language's variant 0.  The result is splitLen (made even for
 * CP_UNICODE), or one character less when the characters on both sides of
 * it form a contraction; it never moves further.  CP_SJIS and CP_NONE give
 * splitLen as it stands, without tables.  A splitLen past the total length
 * is taken as the total length (made even for CP_UNICODE); a split point
 * with no character before it (0, or 1 for CP_UNICODE) gives 0, and the
 * text is not read.  On failure *length is unchanged, except that it holds
 * the adjusted splitLen when the conversion table (needed only when the sort
 * table has contractions) cannot be had.
 *
 * Returns INTL_OK; INTL_ERR_BAD_HANDLE; INTL_ERR_NO_CONV_TABLE;
 * INTL_ERR_NO_SORT_TABLE; INTL_ERR_NO_MEMORY; or the file layer's status.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlSplitStr(IntlHandle *handle, CodePageId codePage,
        const void *text, uint16_t splitLen, uint16_t *length);

/*
 * tuIntlHighestChar - find the byte from 0x80 to 0xFF of single-byte code
 * page codePage that sorts highest in the sort variant flags & 3;
 * *highest receives it.
 *
 * *highest is 255 when no byte qualifies and on every failure; for
 * CP_UNICODE, CP_SJIS and CP_NONE it is 255 and the handle is not examined.
 * Of bytes of equal weight the higher byte wins; weights from 0x8000 up are
 * passed over; a byte whose character the sort table does not list is taken
 * unless an earlier unlisted one has a higher Unicode value, and then counts
 * as weight 0x0FFF.  A byte that a short table to Unicode does not cover
 * counts as "?" (U+003F).
 *
 * Returns INTL_OK; INTL_ERR_BAD_HANDLE; INTL_ERR_NO_CONV_TABLE;
 * INTL_ERR_NO_SORT_TABLE; INTL_ERR_SORT_TABLE_KIND; INTL_ERR_NO_MEMORY; or
 * the file layer's status.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlHighestChar(IntlHandle *handle, CodePageId codePage,
        uint16_t flags, uint8_t *highest);

/*
 * tuIntlNormalizeStr - replace each character of text in place through the
 * normalisation table.  count is in characters: 16-bit units for
 * CP_UNICODE, bytes otherwise.
 *
 * Characters at or past the table's end stay.  Every code page but
 * CP_UNICODE (CP_NONE and CP_SJIS too) is read byte by byte through its
 * table to Unicode, and a byte becomes the low byte of its replacement's
 * Unicode value (no table back from Unicode is used); a byte that a short
 * table to Unicode does not cover stays.  text is unchanged on failure.
 *
 * Returns INTL_OK; INTL_ERR_BAD_HANDLE; INTL_ERR_NO_CONV_TABLE;
 * INTL_ERR_NO_MEMORY; or the file layer's status.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlNormalizeStr(IntlHandle *handle, CodePageId codePage,
        void *text, uint32_t count);

/* ------------------------------------------------------------------------
 * Compressed Unicode (no handle)
 * ------------------------------------------------------------------------ */

/*
 * tuIntlCompressUnicode - pack srcLen bytes of UTF-16LE text into the
 * compressed form.  *dstSize gives the capacity of dst in bytes and
 * receives the number of bytes written.
 *
 * Returns INTL_OK or INTL_ERR_BUFFER_TOO_SMALL.
 *
 * INTL_ERR_BUFFER_TOO_SMALL: the capacity is below 4 (also for an empty
 * source), dstSize or dst is null; nothing is written and *dstSize stays.
 * srcLen / 2 characters are read (an odd last byte is not); a null src is
 * an empty text.  An empty text writes nothing and sets *dstSize to 0.
 * Every 16-bit value is an ordinary character: 0 does not end the text and
 * surrogates are not paired.
 *
 * A text that does not fit is not an error: the stream keeps as many
 * leading characters as fit, its leading count says how many, and
 * tuIntlGetCompUnicodeNoOfBytes() of it is then below 2 * (srcLen / 2).
 * Nothing is written past the capacity, nor past the *dstSize bytes
 * reported.  The count code of the run that was cut holds the whole run's
 * length for a raw run, and for a high-byte run its count code's width plus
 * one plus two bytes a kept character; readers never depend on it.  A text
 * longer than 0x3FFFFFFF characters, the largest count, is stored as its
 * first 0x3FFFFFFF at most.  A stretch longer than a run can state (over
 * 0x1FFFFFFD characters) is split into runs of one kind.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlCompressUnicode(const uint16_t *src, uint32_t srcLen,
        uint8_t *dst, uint32_t *dstSize);

/*
 * tuIntlDecompressUnicode - unpack a compressed stream into dst, whose
 * capacity dstChars is in characters (16-bit units).
 *
 * Returns INTL_OK or INTL_ERR_BUFFER_TOO_SMALL.
 *
 * INTL_ERR_BUFFER_TOO_SMALL: the stream's leading count exceeds dstChars,
 * or dst is null and the count is not 0; nothing is written.  Otherwise
 * exactly the leading count's characters are written, with no terminator,
 * and no byte of src after the one that completes them is read.  A null src
 * is an empty stream.
 *
 * The stream has no length and is outside input.  Reading goes forward only
 * and stops at a run that a writer never makes: two empty runs in a row, or
 * a run whose count code leaves no room for a character (a length smaller
 * than its own count code and high byte, for one).  The characters such a
 * broken stream does not give are written as U+FFFD and INTL_OK is
 * returned.  So it reads at most the leading count's width plus 11 bytes a
 * character (an empty run and the next run's count code, each up to 4
 * bytes wide, the character itself, and the odd byte a raw run's length
 * may leave), and always finishes.  A stream that ends early or lies
 * about a run's length cannot be detected: the caller must give a stream
 * it made.
 */
TINTL_API IntlStatus TINTL_CALL tuIntlDecompressUnicode(const uint8_t *src, uint16_t *dst,
        uint32_t dstChars);

/*
 * tuIntlGetCompUnicodeNoOfBytes - the byte size of the text that a
 * compressed stream holds (two bytes a character), read from its leading
 * count.  Reads only the leading count; a null src gives 0.
 */
TINTL_API uint32_t TINTL_CALL tuIntlGetCompUnicodeNoOfBytes(const uint8_t *src);

#ifdef __cplusplus
}
#endif

#endif /* TINTL_H */
