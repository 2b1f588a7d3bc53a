/*
 * tintl_pg.c - the PostgreSQL extension (CREATE EXTENSION tintl): code pages
 * and a language's order as SQL functions (tintl--0.1.sql).
 *
 * Each backend keeps one state (tintl_sql.h), made on first use: its handles
 * are opened once a language and live as long as the backend.  The table
 * file is the setting tintl.tables, else $TINTL_TABLES, else the installed
 * one.  Errors are SQL errors with the library's words; the state's buffers
 * are freed before one is raised.
 */
#include "postgres.h"

#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/memutils.h"

#include <stdlib.h>
#include <string.h>

#include "tintl_sql.h"

PG_MODULE_MAGIC;

static char *tables_setting = NULL;  /* tintl.tables */
static TsState *state = NULL;
static char *state_tables = NULL;    /* the setting the state was made for */

void _PG_init(void);

void _PG_init(void)
{
    DefineCustomStringVariable("tintl.tables", "The table file TUINTL.TB, or the directory holding it.",
                               "Empty: $TINTL_TABLES, then the installed table file.", &tables_setting, "",
                               PGC_USERSET, 0, NULL, NULL, NULL);
    MarkGUCPrefixReserved("tintl");
}

static void raise(const char *function, const TsError *err)
{
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s: %s", function, err->text)));
}

/* The backend's state, for the setting as it is now. */
static TsState *backend_state(const char *function)
{
    TsError err;
    const char *want = tables_setting ? tables_setting : "";
    if (GetDatabaseEncoding() != PG_UTF8)
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("%s: tintl needs a database in UTF8, not %s", function,
                               GetDatabaseEncodingName())));
    if (!state && !(state = ts_new()))
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("%s: out of memory", function)));
    if (!state_tables || strcmp(state_tables, want) != 0) {
        char *copy = strdup(want);
        if (!copy)
            ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("%s: out of memory", function)));
        if (ts_set_tables(state, want, &err)) {
            free(copy);
            raise(function, &err);
        }
        free(state_tables);
        state_tables = copy;
    }
    return state;
}

static uint32_t codepage_arg(text *arg, const char *function)
{
    TsError err;
    uint32_t cp;
    if (ts_codepage(VARDATA_ANY(arg), VARSIZE_ANY_EXHDR(arg), &cp, &err))
        raise(function, &err);
    return cp;
}

/* The malloc'd output as a varlena of the backend's memory, freed here
   (also when the backend has no memory for the copy). */
static struct varlena *result_of(TsBuf *out)
{
    struct varlena *result = NULL;
    if (out->len <= MaxAllocSize - VARHDRSZ)
        result = palloc_extended(VARHDRSZ + out->len, MCXT_ALLOC_NO_OOM);
    if (!result) {
        ts_buf_free(out);
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED), errmsg("tintl: the result does not fit in memory")));
    }
    SET_VARSIZE(result, VARHDRSZ + out->len);
    if (out->len)
        memcpy(VARDATA(result), out->data, out->len);
    ts_buf_free(out);
    return result;
}

static void failed(const char *function, TsBuf *out, const TsError *err)
{
    ts_buf_free(out);
    raise(function, err);
}

PG_FUNCTION_INFO_V1(tintl_decode);
Datum tintl_decode(PG_FUNCTION_ARGS)
{
    bytea *data = PG_GETARG_BYTEA_PP(0);
    TsState *ts = backend_state("tintl_decode");
    uint32_t cp = codepage_arg(PG_GETARG_TEXT_PP(1), "tintl_decode");
    TsBuf out = {0};
    TsError err;
    if (ts_decode(ts, (const uint8_t *)VARDATA_ANY(data), VARSIZE_ANY_EXHDR(data), cp, &out, &err))
        failed("tintl_decode", &out, &err);
    /* PostgreSQL's text has no U+0000. */
    const uint8_t *nul = out.len ? memchr(out.data, 0, out.len) : NULL;
    if (nul) {
        snprintf(err.text, sizeof err.text,
                 "malformed input: U+0000 (at byte %zu of the text) cannot be stored in text",
                 (size_t)(nul - out.data));
        failed("tintl_decode", &out, &err);
    }
    PG_RETURN_TEXT_P(result_of(&out));
}

PG_FUNCTION_INFO_V1(tintl_encode);
Datum tintl_encode(PG_FUNCTION_ARGS)
{
    text *string = PG_GETARG_TEXT_PP(0);
    TsState *ts = backend_state("tintl_encode");
    uint32_t cp = codepage_arg(PG_GETARG_TEXT_PP(1), "tintl_encode");
    text *errors = PG_GETARG_TEXT_PP(2);
    TsErrors mode;
    TsBuf out = {0};
    TsError err;
    if (ts_errors_mode(VARDATA_ANY(errors), VARSIZE_ANY_EXHDR(errors), &mode, &err) ||
        ts_encode(ts, (const uint8_t *)VARDATA_ANY(string), VARSIZE_ANY_EXHDR(string), cp, mode, &out, &err))
        failed("tintl_encode", &out, &err);
    PG_RETURN_BYTEA_P(result_of(&out));
}

PG_FUNCTION_INFO_V1(tintl_translate);
Datum tintl_translate(PG_FUNCTION_ARGS)
{
    bytea *data = PG_GETARG_BYTEA_PP(0);
    TsState *ts = backend_state("tintl_translate");
    uint32_t from = codepage_arg(PG_GETARG_TEXT_PP(1), "tintl_translate");
    uint32_t to = codepage_arg(PG_GETARG_TEXT_PP(2), "tintl_translate");
    TsBuf out = {0};
    TsError err;
    if (ts_translate(ts, (const uint8_t *)VARDATA_ANY(data), VARSIZE_ANY_EXHDR(data), from, to, &out, &err))
        failed("tintl_translate", &out, &err);
    PG_RETURN_BYTEA_P(result_of(&out));
}

/* A language argument as the two letters ts_handle takes. */
static IntlHandle *language_arg(TsState *ts, text *lang, const char *function)
{
    TsError err;
    char language[3] = "";
    size_t n = VARSIZE_ANY_EXHDR(lang);
    if (n <= 2) {
        memcpy(language, VARDATA_ANY(lang), n);
        language[n] = 0;
    }
    IntlHandle *h = n <= 2 ? ts_handle(ts, language, &err) : NULL;
    if (!h) {
        if (n > 2)
            snprintf(err.text, sizeof err.text, "a language is two letters (\"de\"), not \"%.*s\"",
                     (int)(n < 32 ? n : 32), VARDATA_ANY(lang));
        raise(function, &err);
    }
    return h;
}

static int variant_arg(int32 variant, const char *function)
{
    if (variant < -1 || variant > 3)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("%s: a sort variant is 0 to 3 (or -1, the multi-level order), not %d", function,
                               variant)));
    return variant;
}

PG_FUNCTION_INFO_V1(tintl_compare);
Datum tintl_compare(PG_FUNCTION_ARGS)
{
    text *a = PG_GETARG_TEXT_PP(0), *b = PG_GETARG_TEXT_PP(1);
    TsState *ts = backend_state("tintl_compare");
    IntlHandle *h = language_arg(ts, PG_GETARG_TEXT_PP(2), "tintl_compare");
    int variant = variant_arg(PG_GETARG_INT32(3), "tintl_compare");
    int result;
    TsError err;
    if (ts_compare(ts, h, (const uint8_t *)VARDATA_ANY(a), VARSIZE_ANY_EXHDR(a), (const uint8_t *)VARDATA_ANY(b),
                   VARSIZE_ANY_EXHDR(b), variant, &result, &err))
        raise("tintl_compare", &err);
    PG_RETURN_INT32(result);
}

/* What a call site of tintl_sortkey keeps between rows (fn_extra): the
   handle of the language it was last given, while the state's generation
   is the same. */
typedef struct {
    IntlHandle *handle;
    unsigned generation;
    char language[2];
    size_t length;
} KeySite;

/* The key is built into this buffer, kept for the backend's life, and
   copied once into the result. */
static TsBuf key_buf;

PG_FUNCTION_INFO_V1(tintl_sortkey);
Datum tintl_sortkey(PG_FUNCTION_ARGS)
{
    text *string = PG_GETARG_TEXT_PP(0);
    text *lang = PG_GETARG_TEXT_PP(1);
    TsState *ts = backend_state("tintl_sortkey");
    KeySite *site = fcinfo->flinfo->fn_extra;
    if (!site)
        site = fcinfo->flinfo->fn_extra = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(KeySite));
    size_t n = VARSIZE_ANY_EXHDR(lang);
    if (!site->handle || site->generation != ts_generation(ts) || site->length != n ||
        memcmp(site->language, VARDATA_ANY(lang), n) != 0) {
        site->handle = NULL;
        IntlHandle *h = language_arg(ts, lang, "tintl_sortkey");
        memcpy(site->language, VARDATA_ANY(lang), n);  /* two bytes at most, as language_arg took it */
        site->length = n;
        site->generation = ts_generation(ts);
        site->handle = h;
    }
    int variant = variant_arg(PG_GETARG_INT32(2), "tintl_sortkey");
    TsError err;
    key_buf.len = 0;
    if (ts_sortkey(ts, site->handle, (const uint8_t *)VARDATA_ANY(string), VARSIZE_ANY_EXHDR(string), variant,
                   &key_buf, &err))
        raise("tintl_sortkey", &err);
    bytea *result = palloc(VARHDRSZ + key_buf.len);
    SET_VARSIZE(result, VARHDRSZ + key_buf.len);
    memcpy(VARDATA(result), key_buf.data, key_buf.len);
    PG_RETURN_BYTEA_P(result);
}

PG_FUNCTION_INFO_V1(tintl_tables);
Datum tintl_tables(PG_FUNCTION_ARGS)
{
    TsError err;
    TsState *ts = backend_state("tintl_tables");
    const char *dir = ts_tables(ts, &err);
    (void)fcinfo;
    if (!dir)
        raise("tintl_tables", &err);
    PG_RETURN_TEXT_P(cstring_to_text(dir));
}
