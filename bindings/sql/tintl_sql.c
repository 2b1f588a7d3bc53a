/* tintl_sql.c - the SQL extensions' shared part (tintl_sql.h). */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* dladdr */
#endif
#include "tintl_sql.h"

#include <ctype.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Unicode text is handed to the library as host-order uint16_t arrays, which
   it reads as little-endian units. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the SQL extensions assume a little-endian host"
#endif

#ifndef TINTL_DATADIR
#define TINTL_DATADIR "/usr/local/share/tintl"
#endif

#define TABLE_FILE "TUINTL.TB"
#define MAX_LANGUAGES 256
#define MAX_PAGES 16

/* What encoding into one code page gives for each UTF-16 unit, learnt a unit
   at a time: whether it comes back (as the tintl tool judges it), and the
   library's output for it. */
enum { UNKNOWN = 0, EXACT = 1, LOSSY = 2 };
typedef struct {
    uint32_t cp;
    uint8_t verdict[0x10000];
    uint8_t len[0x10000];
    uint16_t bytes[0x10000];
} Page;

typedef struct {
    char language[3];
    IntlHandle *handle;
    int8_t variants[4];  /* -1 not probed, 0 absent, 1 present */
} Language;

struct TsState {
    char tables[512];  /* "" until found */
    char chosen[512];  /* what ts_set_tables named, "" for the rules */
    Language languages[MAX_LANGUAGES];
    int nlanguages;
    Page *pages[MAX_PAGES];
    int npages;
    uint16_t *ua, *ub;  /* comparison scratch */
    size_t ucap;
    unsigned generation;
    int8_t latin1;  /* whether the table file reads ISO Latin 1: -1 not yet known */
};

static int fail(TsError *err, const char *format, ...) __attribute__((format(printf, 2, 3)));
static int fail(TsError *err, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (err)
        vsnprintf(err->text, sizeof err->text, format, args);
    va_end(args);
    return -1;
}

static const char *status_text(IntlStatus status, char *buf, size_t size)
{
    switch (status) {
    case INTL_ERR_NO_MEMORY: return "out of memory";
    case INTL_ERR_BAD_HANDLE: return "bad handle";
    case INTL_ERR_TABLE_VERSION: return "the table file is not of version 3";
    case INTL_ERR_NO_CONV_TABLE: return "no conversion table for the code page";
    case INTL_ERR_NO_SORT_TABLE: return "no sort table for the language and variant";
    case INTL_ERR_SORT_TABLE_KIND: return "sort table of an unknown kind";
    case INTL_ERR_PATH_TOO_LONG: return "the table file's path is too long";
    case 0x2001: return "the table file is shorter than its tables say (a short read)";
    default: break;
    }
    if (status > 0x1000 && status < 0x2000)
        snprintf(buf, size, "%s (status 0x%X)", strerror((int)(status - 0x1000)), (unsigned)status);
    else
        snprintf(buf, size, "status 0x%X", (unsigned)status);
    return buf;
}

static int library(TsError *err, IntlStatus status, const char *what)
{
    char buf[96];
    return status == INTL_OK ? 0 : fail(err, "%s: %s", what, status_text(status, buf, sizeof buf));
}

/* ---- buffers ----------------------------------------------------------- */

void ts_buf_free(TsBuf *buf)
{
    free(buf->data);
    buf->data = NULL;
    buf->len = buf->cap = 0;
}

static int reserve(TsBuf *buf, size_t more, TsError *err)
{
    if (buf->cap - buf->len >= more && buf->data)
        return 0;
    size_t cap = buf->cap ? buf->cap : 64;
    while (cap - buf->len < more) {
        if (cap > SIZE_MAX / 2)
            return fail(err, "out of memory");
        cap *= 2;
    }
    uint8_t *data = realloc(buf->data, cap);
    if (!data)
        return fail(err, "out of memory");
    buf->data = data;
    buf->cap = cap;
    return 0;
}

/* ---- the table file and the handles ------------------------------------ */

static int is_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

/* A directory, or the table file itself, as tuIntlInit takes it. */
static int place_directory(const char *place, char *dir, size_t size, TsError *err)
{
    size_t n = strlen(place);
    if (n + sizeof "/" TABLE_FILE > size)
        return fail(err, "the table file's path is too long: %s", place);
    memcpy(dir, place, n + 1);
    size_t base = n;
    while (base > 0 && dir[base - 1] != '/')
        --base;
    if (strcmp(dir + base, TABLE_FILE) == 0 && is_file(dir))
        dir[base] = 0;
    n = strlen(dir);
    while (n > 1 && dir[n - 1] == '/')
        dir[--n] = 0;
    if (n == 0)
        strcpy(dir, ".");
    char file[600];
    snprintf(file, sizeof file, "%s/%s", dir, TABLE_FILE);
    if (!is_file(file))
        return fail(err, "no table file %s", file);
    return 0;
}

static void close_handles(TsState *state)
{
    for (int i = 0; i < state->nlanguages; ++i)
        if (state->languages[i].handle)
            tuIntlTerminate(state->languages[i].handle);
    state->nlanguages = 0;
    for (int i = 0; i < state->npages; ++i)
        free(state->pages[i]);
    state->npages = 0;
}

TsState *ts_new(void)
{
    TsState *state = calloc(1, sizeof(TsState));
    if (state)
        state->latin1 = -1;
    return state;
}

void ts_free(TsState *state)
{
    if (!state)
        return;
    close_handles(state);
    free(state->ua);
    free(state->ub);
    free(state);
}

int ts_set_tables(TsState *state, const char *place, TsError *err)
{
    char dir[512] = "";
    if (place && *place && place_directory(place, dir, sizeof dir, err))
        return -1;
    close_handles(state);
    ++state->generation;
    state->latin1 = -1;
    strcpy(state->chosen, dir);
    state->tables[0] = 0;
    return 0;
}

/* P/share/tintl for a module installed in P/lib (or P/lib64, or
   P/lib/x86_64-linux-gnu): the installed table file wherever the prefix has
   moved. */
static int beside_module(char *dir, size_t size)
{
    Dl_info info;
    if (!dladdr((void *)beside_module, &info) || !info.dli_fname || info.dli_fname[0] != '/')
        return -1;
    char path[512], share[560];
    if (snprintf(path, sizeof path, "%s", info.dli_fname) >= (int)sizeof path)
        return -1;
    char *slash = strrchr(path, '/');  /* the module's directory, then its parent */
    for (int level = 0; level < 2 && slash && slash != path; ++level) {
        *slash = 0;
        slash = strrchr(path, '/');
        if (slash && strncmp(slash + 1, "lib", 3) == 0) {
            snprintf(share, sizeof share, "%.*s/share/tintl", (int)(slash - path), path);
            if (place_directory(share, dir, size, NULL) == 0)
                return 0;
        }
    }
    return -1;
}

/* As the tintl tool finds it: a named place, then $TINTL_TABLES, then the
   data directory beside the installed module (P/lib -> P/share/tintl),
   then the configured one.  A named place or $TINTL_TABLES that holds no
   table file is an error, never a fall-through. */
const char *ts_tables(TsState *state, TsError *err)
{
    if (state->tables[0])
        return state->tables;
    if (state->chosen[0]) {
        strcpy(state->tables, state->chosen);
        return state->tables;
    }
    const char *env = getenv("TINTL_TABLES");
    if (env && *env) {
        if (place_directory(env, state->tables, sizeof state->tables, err)) {
            state->tables[0] = 0;
            fail(err, "TINTL_TABLES=%s holds no table file %s", env, TABLE_FILE);
            return NULL;
        }
        return state->tables;
    }
    if (beside_module(state->tables, sizeof state->tables) == 0)
        return state->tables;
    if (place_directory(TINTL_DATADIR, state->tables, sizeof state->tables, err)) {
        state->tables[0] = 0;
        fail(err, "no table file: set TINTL_TABLES, or name it with tintl_tables(), or install %s/%s",
             TINTL_DATADIR, TABLE_FILE);
        return NULL;
    }
    return state->tables;
}

static Language *language_of(TsState *state, const char *language, TsError *err)
{
    if (!language || !isalpha((unsigned char)language[0]) || !isalpha((unsigned char)language[1]) ||
        language[2]) {
        fail(err, "a language is two letters (\"de\"), not \"%s\"", language ? language : "");
        return NULL;
    }
    char lang[3] = {(char)tolower((unsigned char)language[0]), (char)tolower((unsigned char)language[1]), 0};
    for (int i = 0; i < state->nlanguages; ++i)
        if (strcmp(state->languages[i].language, lang) == 0)
            return &state->languages[i];
    if (state->nlanguages == MAX_LANGUAGES) {
        fail(err, "more than %d languages in use", MAX_LANGUAGES);
        return NULL;
    }
    const char *dir = ts_tables(state, err);
    if (!dir)
        return NULL;
    IntlHandle *h = NULL;
    char what[600];
    snprintf(what, sizeof what, "%s/%s", dir, TABLE_FILE);
    if (library(err, tuIntlInit(dir, 0, lang, &h), what))
        return NULL;
    Language *entry = &state->languages[state->nlanguages++];
    memcpy(entry->language, lang, 3);
    entry->handle = h;
    memset(entry->variants, -1, sizeof entry->variants);
    return entry;
}

unsigned ts_generation(const TsState *state)
{
    return state->generation;
}

IntlHandle *ts_handle(TsState *state, const char *language, TsError *err)
{
    Language *entry = language_of(state, language, err);
    return entry ? entry->handle : NULL;
}

int ts_has_variant(TsState *state, const char *language, int variant, TsError *err)
{
    Language *entry = language_of(state, language, err);
    if (!entry)
        return -1;
    if (variant < 0 || variant > 3)
        return 0;
    if (entry->variants[variant] < 0) {
        static const uint16_t a[] = {'a'}, b[] = {'b'};
        int16_t result = 0;
        IntlStatus status = tuIntlStrCmp(entry->handle, CP_UNICODE, a, 2, b, 2, (uint16_t)variant, &result);
        if (status != INTL_OK && status != INTL_ERR_NO_SORT_TABLE && status != INTL_ERR_SORT_TABLE_KIND)
            return library(err, status, "reading the sort table");
        entry->variants[variant] = status == INTL_OK;
    }
    return entry->variants[variant];
}

/* ---- code-page names --------------------------------------------------- */

/* The tintl tool's names and aliases: the rows generated from the one list
   of them, tools/text/codepages.txt, for the tool and the extensions alike.
   Any other page goes by number. */
static const struct {
    uint32_t cp;
    const char *name;  /* the one printed */
    const char *aliases[8];
    const char *description;
} kNames[] = {
#include "codepages.inc"
};

/* Lower-case letters and digits only: "Shift_JIS", "shift-jis" and
   "SHIFTJIS" are one key. */
static size_t key_of(const char *name, size_t len, char *key, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i < len; ++i)
        if (isalnum((unsigned char)name[i]) && n + 1 < size)
            key[n++] = (char)tolower((unsigned char)name[i]);
    key[n] = 0;
    return n;
}

int ts_codepage(const char *name, size_t len, uint32_t *cp, TsError *err)
{
    char key[64], other[64];
    if (len >= sizeof key || key_of(name, len, key, sizeof key) == 0)
        return fail(err, "unknown code page '%.*s'", (int)(len < 64 ? len : 64), name);
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
        for (int a = -1; a < 8; ++a) {
            const char *alias = a < 0 ? kNames[i].name : kNames[i].aliases[a];
            if (!alias)
                break;
            key_of(alias, strlen(alias), other, sizeof other);
            if (strcmp(key, other) == 0) {
                *cp = kNames[i].cp;
                return 0;
            }
        }
    /* A number, alone or after cp/ibm/windows/win/ms. */
    static const char *prefixes[] = {"", "cp", "ibm", "windows", "win", "ms"};
    for (size_t i = 0; i < sizeof prefixes / sizeof prefixes[0]; ++i) {
        size_t p = strlen(prefixes[i]), n = strlen(key);
        if (n <= p || strncmp(key, prefixes[i], p) != 0 || strspn(key + p, "0123456789") != n - p)
            continue;
        unsigned long v = strtoul(key + p, NULL, 10);
        if (n - p <= 5 && v >= 1 && v <= 0xFFFF) {
            *cp = (uint32_t)v;
            return 0;
        }
        break;
    }
    return fail(err, "unknown code page '%.*s'", (int)len, name);
}

const char *ts_codepage_label(uint32_t cp, char *buf, size_t size)
{
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
        if (kNames[i].cp == cp) {
            snprintf(buf, size, "%s", kNames[i].name);
            return buf;
        }
    snprintf(buf, size, "cp%u", (unsigned)cp);
    return buf;
}

int ts_errors_mode(const char *name, size_t len, TsErrors *mode, TsError *err)
{
    static const char *names[] = {"strict", "replace", "ignore"};
    for (int i = 0; i < 3; ++i)
        if (strlen(names[i]) == len && memcmp(names[i], name, len) == 0) {
            *mode = (TsErrors)i;
            return 0;
        }
    return fail(err, "errors is 'strict', 'replace' or 'ignore', not '%.*s'", (int)(len < 64 ? len : 64), name);
}

/* ---- UTF-8 and UTF-16 -------------------------------------------------- */

static int is_high(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
static int is_low(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

/* The well-formed UTF-8 sequence at p: its length (1 to 4) and code point,
   or 0 when malformed or cut off. */
static int utf8_next(const uint8_t *p, size_t n, uint32_t *c)
{
    uint8_t b = p[0];
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    int len;
    uint32_t v, min;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, v = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, v = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, v = b & 0x07, min = 0x10000;
    else
        return 0;
    if ((size_t)len > n)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *c = v;
    return len;
}

/* UTF-8 into host-order UTF-16 units at out (room for n units).  strict:
   -1 at a malformed sequence; otherwise each bad byte is U+FFFD. */
static long utf8_to_units(const uint8_t *s, size_t n, uint16_t *out, int strict, TsError *err)
{
    size_t i = 0, k = 0;
    while (i < n) {
        /* ASCII eight bytes at a time: the common case of every word list. */
        while (i + 8 <= n) {
            uint64_t w;
            memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            for (int j = 0; j < 8; ++j)
                out[k + (size_t)j] = s[i + (size_t)j];
            i += 8;
            k += 8;
        }
        if (i == n)
            break;
        if (s[i] < 0x80) {
            out[k++] = s[i++];
            continue;
        }
        uint32_t c;
        int len = utf8_next(s + i, n - i, &c);
        if (len == 0) {
            if (strict)
                return fail(err, "malformed input: malformed UTF-8 at byte %zu", i);
            out[k++] = 0xFFFD;
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out[k++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[k++] = (uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[k++] = (uint16_t)c;
        }
        i += (size_t)len;
    }
    return (long)k;
}

/* UTF-16 units to UTF-8; a surrogate outside a pair is malformed input. */
static int units_to_utf8(const uint16_t *u, size_t n, TsBuf *out, TsError *err)
{
    if (reserve(out, 3 * n + 1, err))
        return -1;
    uint8_t *p = out->data + out->len;
    for (size_t k = 0; k < n; ++k) {
        uint32_t c = u[k];
        if (c < 0x80) {
            *p++ = (uint8_t)c;
            continue;
        }
        if (is_high(u[k]) && k + 1 < n && is_low(u[k + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[k + 1] - 0xDC00u);
            ++k;
        } else if (is_high(u[k]) || is_low(u[k])) {
            return fail(err, "malformed input: a lone surrogate U+%04X at unit %zu", (unsigned)c, k);
        }
        if (c < 0x800) {
            *p++ = (uint8_t)(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            *p++ = (uint8_t)(0xE0 | c >> 12);
            *p++ = (uint8_t)(0x80 | (c >> 6 & 0x3F));
        } else {
            *p++ = (uint8_t)(0xF0 | c >> 18);
            *p++ = (uint8_t)(0x80 | (c >> 12 & 0x3F));
            *p++ = (uint8_t)(0x80 | (c >> 6 & 0x3F));
        }
        if (c >= 0x80)
            *p++ = (uint8_t)(0x80 | (c & 0x3F));
    }
    out->len = (size_t)(p - out->data);
    return 0;
}

/* ---- code pages -------------------------------------------------------- */

static int is_sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
static int is_sjis_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
static int is_sjis(uint32_t cp) { return cp == CP_SJIS || cp == CP_SJIS_ALT; }

static IntlHandle *translator(TsState *state, TsError *err)
{
    /* Translation does not depend on the language: the first handle will do. */
    return state->nlanguages ? state->languages[0].handle : ts_handle(state, "en", err);
}

static const char *pair_what(uint32_t from, uint32_t to, char *buf, size_t size)
{
    char a[32], b[32];
    snprintf(buf, size, "%s to %s", ts_codepage_label(from, a, sizeof a), ts_codepage_label(to, b, sizeof b));
    return buf;
}

/* Bytes in code page cp into host-order UTF-16 units (appended to units). */
static int to_units(TsState *state, const uint8_t *src, size_t len, uint32_t cp, TsBuf *units, TsError *err)
{
    if (len > 0x7FFFFFFF)
        return fail(err, "texts are limited to 2 GiB");
    if (reserve(units, 2 * len + 2, err))
        return -1;
    uint16_t *out = (uint16_t *)(void *)(units->data + units->len);
    char what[80];
    if (cp == TS_CP_UTF8) {
        long n = utf8_to_units(src, len, out, 1, err);
        if (n < 0)
            return -1;
        units->len += 2 * (size_t)n;
        return 0;
    }
    if (cp == CP_UNICODE || cp == TS_CP_UTF16BE) {
        if (len % 2)
            return fail(err, "malformed input: UTF-16 of an odd length, %zu bytes", len);
        int be = cp == TS_CP_UTF16BE;
        for (size_t k = 0; k < len / 2; ++k)
            out[k] = (uint16_t)(be ? src[2 * k] << 8 | src[2 * k + 1] : src[2 * k] | src[2 * k + 1] << 8);
        units->len += len;
        return 0;
    }
    IntlHandle *h = translator(state, err);
    if (!h)
        return -1;
    size_t count = len;
    if (is_sjis(cp)) {
        /* As the tintl tool reads it: a byte that starts no character, or a
           lead byte without its trail byte, is malformed. */
        count = 0;
        for (size_t i = 0; i < len; ++count) {
            uint8_t b = src[i];
            if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
                ++i;
            } else if (is_sjis_lead(b) && i + 1 < len && is_sjis_trail(src[i + 1])) {
                i += 2;
            } else {
                return fail(err, "malformed input: malformed Shift-JIS at byte %zu", i);
            }
        }
    }
    if (len && library(err, tuIntlTranslateStr(h, (CodePageId)cp, src, (uint32_t)len, CP_UNICODE, out, 0, 0),
                       pair_what(cp, CP_UNICODE, what, sizeof what)))
        return -1;
    units->len += 2 * count;
    return 0;
}

static Page *page_of(TsState *state, uint32_t cp, TsError *err)
{
    for (int i = 0; i < state->npages; ++i)
        if (state->pages[i]->cp == cp)
            return state->pages[i];
    Page *page = calloc(1, sizeof(Page));
    if (!page) {
        fail(err, "out of memory");
        return NULL;
    }
    page->cp = cp;
    if (state->npages == MAX_PAGES) {  /* the oldest goes */
        free(state->pages[0]);
        memmove(state->pages, state->pages + 1, (MAX_PAGES - 1) * sizeof(Page *));
        --state->npages;
    }
    state->pages[state->npages++] = page;
    return page;
}

/* Judges unit u once: encoded alone, does it come back? */
static int judge(IntlHandle *h, Page *page, uint16_t u, TsError *err)
{
    char what[80];
    uint8_t src[2] = {(uint8_t)u, (uint8_t)(u >> 8)};
    uint8_t a[4] = {0xAA, 0xAA, 0xAA, 0xAA}, b[4] = {0x55, 0x55, 0x55, 0x55};
    if (library(err, tuIntlTranslateStr(h, CP_UNICODE, src, 2, (CodePageId)page->cp, a, 0, 0),
                pair_what(CP_UNICODE, page->cp, what, sizeof what)) ||
        library(err, tuIntlTranslateStr(h, CP_UNICODE, src, 2, (CodePageId)page->cp, b, 0, 0), what))
        return -1;
    /* A byte is written where both canaries were overwritten alike. */
    uint8_t len = is_sjis(page->cp) && a[1] == b[1] ? 2 : 1;
    uint8_t back[4] = {0, 0, 0, 0};
    IntlStatus status = tuIntlTranslateStr(h, (CodePageId)page->cp, a, len, CP_UNICODE, back, 0, 0);
    int exact;
    if (status == INTL_ERR_NO_CONV_TABLE)
        exact = !(len == 1 && a[0] == '?' && u != '?');
    else if (library(err, status, pair_what(page->cp, CP_UNICODE, what, sizeof what)))
        return -1;
    else
        exact = (back[0] | back[1] << 8) == u;
    page->verdict[u] = exact ? EXACT : LOSSY;
    page->len[u] = len;
    page->bytes[u] = (uint16_t)(a[0] | (len == 2 ? a[1] << 8 : 0));
    return 0;
}

/* Host-order units into code page cp. */
static int from_units(TsState *state, const uint16_t *u, size_t n, uint32_t cp, TsErrors mode, TsBuf *out,
                      TsError *err)
{
    if (cp == TS_CP_UTF8)
        return units_to_utf8(u, n, out, err);
    if (cp == CP_UNICODE || cp == TS_CP_UTF16BE) {
        if (reserve(out, 2 * n, err))
            return -1;
        int be = cp == TS_CP_UTF16BE;
        for (size_t k = 0; k < n; ++k) {
            out->data[out->len++] = (uint8_t)(be ? u[k] >> 8 : u[k]);
            out->data[out->len++] = (uint8_t)(be ? u[k] : u[k] >> 8);
        }
        return 0;
    }
    IntlHandle *h = translator(state, err);
    Page *page = h ? page_of(state, cp, err) : NULL;
    if (!page || reserve(out, 2 * n, err))
        return -1;
    for (size_t k = 0; k < n; ++k) {
        if (page->verdict[u[k]] == UNKNOWN && judge(h, page, u[k], err))
            return -1;
        if (page->verdict[u[k]] == LOSSY && mode != TS_REPLACE) {
            int pair = is_high(u[k]) && k + 1 < n && is_low(u[k + 1]);
            if (mode == TS_STRICT) {
                char label[32];
                uint32_t c = pair ? 0x10000 + ((u[k] - 0xD800u) << 10) + (u[k + 1] - 0xDC00u) : u[k];
                return fail(err, "character U+%04X (at character %zu) is not in %s", (unsigned)c, k,
                            ts_codepage_label(cp, label, sizeof label));
            }
            continue;
        }
        out->data[out->len++] = (uint8_t)page->bytes[u[k]];
        if (page->len[u[k]] == 2)
            out->data[out->len++] = (uint8_t)(page->bytes[u[k]] >> 8);
    }
    return 0;
}

/* Through UTF-16: from one code page into another. */
static int pivot(TsState *state, const uint8_t *src, size_t len, uint32_t from, uint32_t to, TsErrors mode,
                 TsBuf *out, TsError *err)
{
    TsBuf units = {0};
    int rc = to_units(state, src, len, from, &units, err);
    if (rc == 0)
        rc = from_units(state, (const uint16_t *)(void *)units.data, units.len / 2, to, mode, out, err);
    ts_buf_free(&units);
    return rc;
}

int ts_decode(TsState *state, const uint8_t *src, size_t len, uint32_t cp, TsBuf *out, TsError *err)
{
    return pivot(state, src, len, cp, TS_CP_UTF8, TS_STRICT, out, err);
}

int ts_encode(TsState *state, const uint8_t *utf8, size_t len, uint32_t cp, TsErrors errors, TsBuf *out,
              TsError *err)
{
    return pivot(state, utf8, len, TS_CP_UTF8, cp, errors, out, err);
}

int ts_translate(TsState *state, const uint8_t *src, size_t len, uint32_t from, uint32_t to, TsBuf *out,
                 TsError *err)
{
    return pivot(state, src, len, from, to, TS_REPLACE, out, err);
}

/* ---- comparison -------------------------------------------------------- */

#define CP_LATIN1 ((CodePageId)28591)

static uint64_t load8(const uint8_t *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

static uint32_t load4(const uint8_t *p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

#define HIGH_BITS 0x8080808080808080ull

/* The UTF-8 text at s as ISO Latin 1 bytes: s itself when it is ASCII,
   else its characters a byte each in buf (room for n).  Their count, or -1
   at a character past U+00FF or malformed UTF-8.  One pass: eight bytes at
   a time up to the first that is not ASCII (the last eight overlapping the
   ones before, so an ASCII word's end takes no loop a byte), the ASCII
   before it copied, the rest converted. */
static long latin1_view(const uint8_t *s, size_t n, uint8_t *buf, const uint8_t **view)
{
    size_t i = 0;
    *view = s;
    if (n >= 8) {
        while (i + 8 <= n && !(load8(s + i) & HIGH_BITS))
            i += 8;
        if (i + 8 > n && !(load8(s + n - 8) & HIGH_BITS))
            return (long)n;
    } else if (n >= 4) {
        if (!((load4(s) | load4(s + n - 4)) & 0x80808080u))
            return (long)n;
    } else {
        uint8_t any = 0;
        for (size_t j = 0; j < n; ++j)
            any |= s[j];
        if (!(any & 0x80))
            return (long)n;
    }
    memcpy(buf, s, i);
    size_t k = i;
    for (; i < n; ++k) {
        uint8_t b = s[i];
        if (b < 0x80) {
            buf[k] = b;
            ++i;
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            buf[k] = (uint8_t)((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            return -1;
        }
    }
    *view = buf;
    return (long)k;
}

static int scratch(TsState *state, size_t n, TsError *err)
{
    if (n <= state->ucap)
        return 0;
    size_t cap = n < 256 ? 256 : 2 * n;
    uint16_t *a = realloc(state->ua, cap * 2);
    if (a)
        state->ua = a;
    uint16_t *b = a ? realloc(state->ub, cap * 2) : NULL;
    if (b)
        state->ub = b;
    if (!a || !b)
        return fail(err, "out of memory");
    state->ucap = cap;
    return 0;
}

/* Whether the table file reads ISO Latin 1 as the first 256 characters of
   Unicode, each byte as itself: then a text within them compares as those
   bytes as it does in UTF-16, code units and all. */
static int reads_latin1(IntlHandle *handle, TsError *err)
{
    uint8_t bytes[256];
    uint16_t units[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = (uint8_t)i;
    IntlStatus status = tuIntlTranslateStr(handle, CP_LATIN1, bytes, sizeof bytes, CP_UNICODE, units, 0, 0);
    if (status == INTL_ERR_NO_CONV_TABLE)
        return 0;
    if (status != INTL_OK)
        return library(err, status, "reading the ISO Latin 1 table");
    for (int i = 0; i < 256; ++i)
        if (units[i] != i)
            return 0;
    return 1;
}

int ts_compare(TsState *state, IntlHandle *handle, const uint8_t *a, size_t alen, const uint8_t *b, size_t blen,
               int variant, int *result, TsError *err)
{
    if (alen > 0x7FFFFFFF || blen > 0x7FFFFFFF)
        return fail(err, "texts are limited to 2 GiB");
    /* The same bytes are the same text in every order. */
    if (alen == blen && memcmp(a, b, alen) == 0) {
        *result = 0;
        return 0;
    }
    /* Text within U+0000-U+00FF (every German or French word) is compared
       as ISO Latin 1 bytes, whose order is the same: ASCII as it stands,
       the rest a byte a character.  Other text goes as UTF-16. */
    if (state->latin1 < 0) {
        int r = reads_latin1(handle, err);
        if (r < 0)
            return -1;
        state->latin1 = (int8_t)r;
    }
    if (scratch(state, (alen > blen ? alen : blen) + 1, err))
        return -1;
    CodePageId cp = CP_LATIN1;
    const uint8_t *ta = a, *tb = b;
    long la = -1, lb = -1;
    if (state->latin1) {
        la = latin1_view(a, alen, (uint8_t *)state->ua, &ta);
        if (la >= 0)
            lb = latin1_view(b, blen, (uint8_t *)state->ub, &tb);
    }
    if (!state->latin1 || la < 0 || lb < 0) {
        cp = CP_UNICODE;
        ta = (const uint8_t *)state->ua;
        tb = (const uint8_t *)state->ub;
        la = 2 * utf8_to_units(a, alen, state->ua, 0, NULL);
        lb = 2 * utf8_to_units(b, blen, state->ub, 0, NULL);
    }
    int16_t r = 0;
    if (variant >= 0) {
        if (library(err, tuIntlStrCmp(handle, cp, ta, (uint32_t)la, tb, (uint32_t)lb, (uint16_t)variant, &r),
                    "comparing"))
            return -1;
        *result = r;
        return 0;
    }
    /* The multi-level order: letters, then accents, then case, then the
       code units. */
    if (library(err, tuIntlStrCmpLevels(handle, cp, ta, (uint32_t)la, tb, (uint32_t)lb, 0, &r), "comparing"))
        return -1;
    *result = r;
    return 0;
}

int ts_sortkey(TsState *state, IntlHandle *handle, const uint8_t *utf8, size_t len, int variant, TsBuf *out,
               TsError *err)
{
    /* Keys of every text from UTF-16: a key's last level holds the code
       units of the code page it was made in.  The units go into the
       state's scratch (a text has no more units than bytes) and the key
       straight after out's bytes: no allocation once both have grown. */
    if (len > 0x7FFFFFFF)
        return fail(err, "texts are limited to 2 GiB");
    if (scratch(state, len + 1, err))
        return -1;
    long n = utf8_to_units(utf8, len, state->ua, 1, err);
    if (n < 0)
        return -1;
    uint16_t flags = variant < 0 ? INTL_SORT_LEVELS : (uint16_t)variant;
    uint32_t need = 0;
    if (reserve(out, 16 + 2 * (size_t)n, err))
        return -1;
    for (;;) {
        IntlStatus status = tuIntlSortKey(handle, CP_UNICODE, state->ua, 2 * (uint32_t)n, flags, out->data + out->len,
                                          (uint32_t)(out->cap - out->len), &need);
        if (status == INTL_OK) {
            out->len += need;
            return 0;
        }
        if (status != INTL_ERR_BUFFER_TOO_SMALL || need == UINT32_MAX)
            return library(err, status, "making the sort key");
        if (reserve(out, need, err))
            return -1;
    }
}

/* Seven bits a character is the densest coding that stays a shift and a
   mask: ASCII has 127 characters besides NUL, one short of 128, so the two
   highest groups take a second character (one group in 64 of random bits).
   The codes are prefix-free and rise with the group, and a shorter key's
   zero padding never passes the longer key's bits, so the text's order is
   the key's and equal texts are equal keys (n bytes give ceil(8n / 7)
   groups, a different count for every n). */
static char *key_group(char *p, uint32_t g)
{
    if (g < 126) {
        *p++ = (char)(g + 1);
    } else {
        *p++ = 0x7F;
        *p++ = (char)(g - 125);
    }
    return p;
}

size_t ts_key_text(const uint8_t *key, size_t len, char *out)
{
    char *p = out;
    uint32_t bits = 0;
    int n = 0; /* bits held, at most 6 between bytes */
    for (size_t i = 0; i < len; ++i) {
        bits = bits << 8 | key[i];
        n += 8;
        n -= 7;
        p = key_group(p, bits >> n & 0x7F);
        if (n >= 7) {
            n -= 7;
            p = key_group(p, bits >> n & 0x7F);
        }
    }
    if (n > 0)
        p = key_group(p, bits << (7 - n) & 0x7F);
    return (size_t)(p - out);
}
