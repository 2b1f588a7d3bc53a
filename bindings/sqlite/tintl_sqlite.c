/*
 * tintl_sqlite.c - the SQLite extension: collations in a language's order and
 * SQL functions over the library's code pages.
 *
 *   .load tintl_sqlite                        (or sqlite3_load_extension)
 *   SELECT name FROM t ORDER BY name COLLATE tintl_de;      multi-level order
 *   ... COLLATE tintl_de_2                                   sort variant 2 alone
 *   tintl_sortkey(text, lang [, variant]) -> blob   bytes in the order of tintl_<lang>[_<variant>]
 *   tintl_sortkey_text(text, lang [, variant]) -> text   the key as ASCII, in BINARY order
 *   tintl_decode(blob, codepage) -> text
 *   tintl_encode(text, codepage [, errors]) -> blob   errors: strict, replace, ignore
 *   tintl_translate(blob, from, to) -> blob
 *   tintl_codepage(name) -> integer           the number of a code page's name
 *   tintl_tables([place]) -> text             the table file's directory; names it
 *
 * Each connection has its own state (tintl_sql.h): handles opened once per
 * language, on first use.  Collations are registered when a statement first
 * names one (sqlite3_collation_needed), for any language the table file has.
 */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tintl_sql.h"

#ifndef TINTL_SQLITE_EXPORT
#define TINTL_SQLITE_EXPORT __attribute__((visibility("default")))
#endif

/* The connection's state, shared by its functions and collations, freed
   with the last of them. */
typedef struct {
    TsState *ts;
    TsBuf key;  /* tintl_sortkey's, kept between rows */
    int refs;
} Shared;

static Shared *share(Shared *s)
{
    ++s->refs;
    return s;
}

static void release(void *p)
{
    Shared *s = p;
    if (--s->refs == 0) {
        ts_free(s->ts);
        ts_buf_free(&s->key);
        sqlite3_free(s);
    }
}

static TsState *state_of(sqlite3_context *ctx)
{
    return ((Shared *)sqlite3_user_data(ctx))->ts;
}

static void sql_error(sqlite3_context *ctx, const char *function, const TsError *err)
{
    char *text = sqlite3_mprintf("%s: %s", function, err->text);
    if (text) {
        sqlite3_result_error(ctx, text, -1);
        sqlite3_free(text);
    } else {
        sqlite3_result_error_nomem(ctx);
    }
}

static int any_null(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return 1;
    return 0;
}

/* A code page argument: an integer, or a name or number as text. */
static int codepage_arg(sqlite3_value *v, uint32_t *cp, TsError *err)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        sqlite3_int64 n = sqlite3_value_int64(v);
        if (n >= 1 && n <= 0xFFFF) {
            *cp = (uint32_t)n;
            return 0;
        }
        snprintf(err->text, sizeof err->text, "unknown code page %lld", (long long)n);
        return -1;
    }
    const char *name = (const char *)sqlite3_value_text(v);
    return ts_codepage(name ? name : "", (size_t)sqlite3_value_bytes(v), cp, err);
}

static void result_blob(sqlite3_context *ctx, TsBuf *out)
{
    /* An empty result is an empty blob, not NULL. */
    sqlite3_result_blob64(ctx, out->data ? (const void *)out->data : "", out->len, out->data ? free : SQLITE_STATIC);
    out->data = NULL;
}

static void decode_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    TsError err;
    uint32_t cp;
    TsBuf out = {0};
    if (any_null(argc, argv))
        return;
    const uint8_t *src = sqlite3_value_blob(argv[0]);
    size_t len = (size_t)sqlite3_value_bytes(argv[0]);
    if (codepage_arg(argv[1], &cp, &err) || ts_decode(state_of(ctx), src, len, cp, &out, &err)) {
        ts_buf_free(&out);
        sql_error(ctx, "tintl_decode", &err);
        return;
    }
    sqlite3_result_text64(ctx, out.data ? (const char *)out.data : "", out.len, out.data ? free : SQLITE_STATIC,
                          SQLITE_UTF8);
}

static void encode_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    TsError err;
    uint32_t cp;
    TsErrors mode = TS_STRICT;
    TsBuf out = {0};
    if (any_null(argc, argv))
        return;
    const uint8_t *text = sqlite3_value_text(argv[0]);
    size_t len = (size_t)sqlite3_value_bytes(argv[0]);
    if (codepage_arg(argv[1], &cp, &err) ||
        (argc > 2 && ts_errors_mode((const char *)sqlite3_value_text(argv[2]), (size_t)sqlite3_value_bytes(argv[2]),
                                    &mode, &err)) ||
        ts_encode(state_of(ctx), text, len, cp, mode, &out, &err)) {
        ts_buf_free(&out);
        sql_error(ctx, "tintl_encode", &err);
        return;
    }
    result_blob(ctx, &out);
}

static void translate_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    TsError err;
    uint32_t from, to;
    TsBuf out = {0};
    if (any_null(argc, argv))
        return;
    const uint8_t *src = sqlite3_value_blob(argv[0]);
    size_t len = (size_t)sqlite3_value_bytes(argv[0]);
    if (codepage_arg(argv[1], &from, &err) || codepage_arg(argv[2], &to, &err) ||
        ts_translate(state_of(ctx), src, len, from, to, &out, &err)) {
        ts_buf_free(&out);
        sql_error(ctx, "tintl_translate", &err);
        return;
    }
    result_blob(ctx, &out);
}

/* The key of argv[0] in the kept buffer, or NULL after reporting the error
   as function's. */
static TsBuf *key_of(sqlite3_context *ctx, const char *function, int argc, sqlite3_value **argv)
{
    TsError err;
    Shared *shared = sqlite3_user_data(ctx);
    TsState *ts = shared->ts;
    TsBuf *out = &shared->key;
    int variant = -1;
    if (argc > 2) {
        sqlite3_int64 v = sqlite3_value_int64(argv[2]);
        if (sqlite3_value_type(argv[2]) != SQLITE_INTEGER || v < -1 || v > 3) {
            snprintf(err.text, sizeof err.text, "a sort variant is 0 to 3 (or -1, the multi-level order)");
            sql_error(ctx, function, &err);
            return NULL;
        }
        variant = (int)v;
    }
    IntlHandle *h = ts_handle(ts, (const char *)sqlite3_value_text(argv[1]), &err);
    out->len = 0;
    if (!h || ts_sortkey(ts, h, sqlite3_value_text(argv[0]), (size_t)sqlite3_value_bytes(argv[0]), variant, out,
                         &err)) {
        sql_error(ctx, function, &err);
        return NULL;
    }
    return out;
}

static void sortkey_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (any_null(argc, argv))
        return;
    TsBuf *key = key_of(ctx, "tintl_sortkey", argc, argv);
    /* SQLite copies the key out of the kept buffer. */
    if (key)
        sqlite3_result_blob64(ctx, key->data ? (const void *)key->data : "", key->len, SQLITE_TRANSIENT);
}

static void sortkey_text_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (any_null(argc, argv))
        return;
    TsBuf *key = key_of(ctx, "tintl_sortkey_text", argc, argv);
    if (!key)
        return;
    /* The text goes into the same buffer, after the key. */
    size_t len = key->len, room = TS_KEY_TEXT_ROOM(len);
    if (key->cap - len < room) {
        uint8_t *data = realloc(key->data, len + room);
        if (!data) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        key->data = data;
        key->cap = len + room;
    }
    char *text = (char *)key->data + len;
    sqlite3_result_text64(ctx, text, ts_key_text(key->data, len, text), SQLITE_TRANSIENT, SQLITE_UTF8);
}

static void codepage_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    TsError err;
    uint32_t cp;
    if (any_null(argc, argv))
        return;
    if (codepage_arg(argv[0], &cp, &err)) {
        sql_error(ctx, "tintl_codepage", &err);
        return;
    }
    sqlite3_result_int(ctx, (int)cp);
}

static void tables_fn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    TsError err;
    TsState *ts = state_of(ctx);
    if (argc > 0 && ts_set_tables(ts, (const char *)sqlite3_value_text(argv[0]), &err)) {
        sql_error(ctx, "tintl_tables", &err);
        return;
    }
    const char *dir = ts_tables(ts, &err);
    if (!dir) {
        sql_error(ctx, "tintl_tables", &err);
        return;
    }
    sqlite3_result_text(ctx, dir, -1, SQLITE_TRANSIENT);
}

/* ---- collations -------------------------------------------------------- */

typedef struct {
    Shared *shared;
    char language[3];
    int variant;         /* -1: the multi-level order */
    IntlHandle *handle;  /* the language's, while the state's generation is */
    unsigned generation;
} Collation;

static void collation_free(void *p)
{
    Collation *c = p;
    release(c->shared);
    sqlite3_free(c);
}

/* A collation cannot report an error: where the library fails part-way (the
   table file unreadable after the collation was registered), the texts are
   ordered by their bytes so that the order stays a total one. */
static int collate(void *p, int alen, const void *a, int blen, const void *b)
{
    Collation *c = p;
    TsState *ts = c->shared->ts;
    if (!c->handle || c->generation != ts_generation(ts)) {
        c->handle = ts_handle(ts, c->language, NULL);
        c->generation = ts_generation(ts);
    }
    IntlHandle *h = c->handle;
    int result;
    if (h && ts_compare(ts, h, a, (size_t)alen, b, (size_t)blen, c->variant, &result, NULL) == 0)
        return result;
    int n = alen < blen ? alen : blen, r = memcmp(a, b, (size_t)n);
    return r ? r : alen - blen;
}

/* "tintl_de" or "tintl_de_2" (any case): the language and the variant. */
static int parse_collation(const char *name, char language[3], int *variant)
{
    if (sqlite3_strnicmp(name, "tintl_", 6) != 0)
        return 0;
    const char *p = name + 6;
    if (!((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z' && (p[1] | 0x20) >= 'a' && (p[1] | 0x20) <= 'z'))
        return 0;
    language[0] = (char)(p[0] | 0x20);
    language[1] = (char)(p[1] | 0x20);
    language[2] = 0;
    if (p[2] == 0) {
        *variant = -1;
        return 1;
    }
    if (p[2] == '_' && p[3] >= '0' && p[3] <= '3' && p[4] == 0) {
        *variant = p[3] - '0';
        return 1;
    }
    return 0;
}

static void collation_needed(void *p, sqlite3 *db, int rep, const char *name)
{
    (void)rep;
    Shared *shared = p;
    char language[3];
    int variant;
    if (!parse_collation(name, language, &variant))
        return;
    /* Only a language whose table is there: SQLite then says "no such
       collation sequence" for the rest. */
    if (ts_has_variant(shared->ts, language, variant < 0 ? 0 : variant, NULL) != 1)
        return;
    Collation *c = sqlite3_malloc(sizeof *c);
    if (!c)
        return;
    c->shared = share(shared);
    memcpy(c->language, language, 3);
    c->variant = variant;
    c->handle = NULL;
    c->generation = 0;
    if (sqlite3_create_collation_v2(db, name, SQLITE_UTF8, c, collate, collation_free) != SQLITE_OK)
        collation_free(c);
}

/* ---- entry ------------------------------------------------------------- */

TINTL_SQLITE_EXPORT int sqlite3_tintlsqlite_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    Shared *shared = sqlite3_malloc(sizeof *shared);
    TsState *ts = shared ? ts_new() : NULL;
    if (!ts) {
        sqlite3_free(shared);
        *error = sqlite3_mprintf("tintl: out of memory");
        return SQLITE_NOMEM;
    }
    shared->ts = ts;
    shared->key = (TsBuf){0};
    shared->refs = 1;
    static const struct {
        const char *name;
        int args;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        int pure;
    } functions[] = {
        {"tintl_sortkey", 2, sortkey_fn, 1},
        {"tintl_sortkey", 3, sortkey_fn, 1},
        {"tintl_sortkey_text", 2, sortkey_text_fn, 1},
        {"tintl_sortkey_text", 3, sortkey_text_fn, 1},
        {"tintl_decode", 2, decode_fn, 1},
        {"tintl_encode", 2, encode_fn, 1},
        {"tintl_encode", 3, encode_fn, 1},
        {"tintl_translate", 3, translate_fn, 1},
        {"tintl_codepage", 1, codepage_fn, 1},
        {"tintl_tables", 0, tables_fn, 0},
        {"tintl_tables", 1, tables_fn, 0},
    };
    int rc = SQLITE_OK;
    for (size_t i = 0; i < sizeof functions / sizeof functions[0] && rc == SQLITE_OK; ++i) {
        int flags = SQLITE_UTF8 | (functions[i].pure ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
        rc = sqlite3_create_function_v2(db, functions[i].name, functions[i].args, flags, share(shared),
                                        functions[i].fn, NULL, NULL, release);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_collation_needed(db, shared, collation_needed);
    if (rc != SQLITE_OK)
        *error = sqlite3_mprintf("tintl: %s", sqlite3_errmsg(db));
    /* From here the functions hold the state, which the collation_needed
       callback borrows: it goes when the connection closes. */
    release(shared);
    return rc;
}

TINTL_SQLITE_EXPORT int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    return sqlite3_tintlsqlite_init(db, error, api);
}
