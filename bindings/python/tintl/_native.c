/*
 * tintl._native: the package's compiled engine.  It calls the library
 * through the functions of the copy the package loaded (one loader, one
 * search order: _lib.load_library), builds str and bytes objects in their
 * final form, and lets other threads run while a long call works.
 *
 * Per code page a handle learns once, from the library itself, what each
 * byte decodes to (so a text's str kind is known before the library writes
 * into it), and each UTF-16 unit's code and whether it comes back
 * unchanged through the page.  Long texts are decoded by the library;
 * short ones, and every text encoded, from what was learnt (the library
 * translates each byte and unit by itself).
 *
 * Not the stable ABI: a str's storage is read and written in place
 * (PyUnicode_KIND/DATA, PyUnicode_New).  Built with Py_LIMITED_API, where
 * each text is copied and each str made by Python's own decoders, it was
 * 2-4x slower per call on ASCII, 2-3x slower encoding 1 MiB, and four
 * threads got 0.93x of one (the package README has the figures).
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>
#include <structmember.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tintl.h"

#if PY_VERSION_HEX < 0x030A0000
static PyObject *Py_NewRef(PyObject *o) { Py_INCREF(o); return o; }
#endif
#if PY_VERSION_HEX < 0x03090000
#define PyObject_CallOneArg(f, a) PyObject_CallFunctionObjArgs((f), (a), NULL)
#endif

/* Calls over this many bytes let other threads run meanwhile: below it the
   hand-over of the interpreter's lock costs more than the call. */
#define RELEASE_BYTES 8192

/* Texts up to this many bytes are decoded from the answers the handle
   learnt from the library for the page (every byte: the library translates
   each by itself), without a call; longer ones by the library.  Encoding
   uses the learnt answers at every length. */
#define SHORT_CHARS 256

/* Pages are learnt under the handle's lock and read without it. */
#define LOAD(x) __atomic_load_n(&(x), __ATOMIC_ACQUIRE)
#define STORE(x, v) __atomic_store_n(&(x), (v), __ATOMIC_RELEASE)

/* ---- the library's functions ------------------------------------------- */

static IntlStatus(TINTL_CALL *p_Init)(const char *, uint16_t, const char *, IntlHandle **);
static IntlStatus(TINTL_CALL *p_Terminate)(IntlHandle *);
static IntlStatus(TINTL_CALL *p_Unload)(IntlHandle *);
static IntlStatus(TINTL_CALL *p_Translate)(IntlHandle *, CodePageId, const void *, uint32_t, CodePageId, void *,
                                           uint32_t, uint32_t);
static IntlStatus(TINTL_CALL *p_StrCmp)(IntlHandle *, CodePageId, const void *, uint32_t, const void *, uint32_t,
                                        uint16_t, int16_t *);
static IntlStatus(TINTL_CALL *p_StrCmpLevels)(IntlHandle *, CodePageId, const void *, uint32_t, const void *,
                                              uint32_t, uint16_t, int16_t *);
static IntlStatus(TINTL_CALL *p_SortKey)(IntlHandle *, CodePageId, const void *, uint32_t, uint16_t, void *, uint32_t,
                                         uint32_t *);
static IntlStatus(TINTL_CALL *p_Split)(IntlHandle *, CodePageId, const void *, uint16_t, uint16_t *);
static IntlStatus(TINTL_CALL *p_Highest)(IntlHandle *, CodePageId, uint16_t, uint8_t *);
static IntlStatus(TINTL_CALL *p_Normalize)(IntlHandle *, CodePageId, void *, uint32_t);

static PyObject *status_error;  /* _lib.status_error(status, what) */
static PyObject *codepage_of;   /* _names.codepage(name) */
static PyObject *label_of;      /* _names.label(cp) */
static PyObject *generic_decode; /* _errors.decode(h, data, cp, errors): the error handlers' loop */
static PyObject *generic_encode; /* _errors.encode(h, text, cp, errors) */
static PyObject *page_cache;    /* name -> code page number */

static int little_endian(void)
{
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

static PyObject *raise_status(IntlStatus status, const char *what)
{
    PyObject *e = PyObject_CallFunction(status_error, "ks", (unsigned long)status, what);
    if (e) {
        PyErr_SetObject((PyObject *)Py_TYPE(e), e);
        Py_DECREF(e);
    }
    return NULL;
}

/* ---- what a handle learnt about one code page ---------------------------- */

enum { C_LATIN1 = 1, C_BMP = 2, C_UNDEF = 4, C_SURROGATE = 8, C_LEAD = 16 };

typedef struct Page {
    struct Page *next;
    int cp;
    int two_byte;          /* has lead bytes: a code is one or two bytes */
    uint16_t unit[256];    /* what a byte alone decodes to (not a lead byte) */
    uint8_t cls[256];      /* C_* of each byte */
    int page_flags;        /* C_* of all bytes together */
    int ascii_plain;       /* every byte below 0x80 is that ASCII character */
    int latin1_plain;      /* every byte is that Latin-1 character */
    int enc_ascii_plain;   /* every ASCII character is that byte */
    int enc_latin1_plain;  /* every Latin-1 character is that byte */
    int enc_ready;         /* the rest is filled on the first encode */
    int enc_failed;        /* the page has no table from Unicode */
    int ascii_exact;       /* every ASCII character comes back */
    uint8_t back[8192];    /* a bit per UTF-16 unit: it comes back unchanged */
    uint8_t *len2;         /* two-byte pages: a bit per unit whose bytes are two */
    uint32_t *enc;         /* each unit's code: its first byte, second byte (bits 8-15), its length
                              (bits 16-17) and whether the unit comes back (bit 24) */
    uint8_t *back8;        /* back, a byte a unit */
} Page;

typedef struct {
    PyObject_HEAD
    IntlHandle *ih;
    PyThread_type_lock lock;
    int busy;              /* a call into the library is under way (see LIB_BEGIN) */
    Page *pages;
    Page *last;            /* the page used last */
    int latin1_ok;         /* 0 unknown, 1 28591 is the identity both ways, -1 not */
    PyObject *arg;         /* the code page argument of the last call */
    int arg_cp;            /* and its number */
} HandleObject;

#ifdef Py_GIL_DISABLED
/* The handle's lock; a long call (or one that has to wait) lets other
   threads run meanwhile. */
#define LIB_BEGIN(self, big)                                                        \
    {                                                                               \
        PyThreadState *_save = NULL;                                                \
        if ((big) || !PyThread_acquire_lock((self)->lock, NOWAIT_LOCK)) {           \
            _save = PyEval_SaveThread();                                            \
            PyThread_acquire_lock((self)->lock, WAIT_LOCK);                         \
        }
#define LIB_END(self)                                                               \
        PyThread_release_lock((self)->lock);                                        \
        if (_save)                                                                  \
            PyEval_RestoreThread(_save);                                            \
    }
#else
/* A call into the library holds the handle: its busy flag, read and set
   with the interpreter's lock held.  A short call keeps the interpreter's
   lock throughout, so no other thread runs meanwhile; a long one lets
   other threads run and holds the handle's lock as well, which a call that
   finds the handle busy waits on.  (Taking the handle's lock even without
   waiting reads the clock, in Python 3.11: a tenth of a short key's time.) */
static void lib_enter_slow(HandleObject *self, int big, PyThreadState **save)
{
    while (self->busy) {
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(self->lock, WAIT_LOCK);
        PyThread_release_lock(self->lock);
        Py_END_ALLOW_THREADS
    }
    self->busy = 1;
    if (big) {
        int got = PyThread_acquire_lock(self->lock, NOWAIT_LOCK);
        *save = PyEval_SaveThread();
        if (!got)
            PyThread_acquire_lock(self->lock, WAIT_LOCK);
    }
}

#define LIB_BEGIN(self, big)                                                        \
    {                                                                               \
        PyThreadState *_save = NULL;                                                \
        if ((big) || (self)->busy)                                                  \
            lib_enter_slow((self), (big), &_save);                                  \
        else                                                                        \
            (self)->busy = 1;
#define LIB_END(self)                                                               \
        if (_save) {                                                                \
            PyThread_release_lock((self)->lock);                                    \
            PyEval_RestoreThread(_save);                                            \
        }                                                                           \
        (self)->busy = 0;                                                           \
    }
#endif

static void page_free_all(HandleObject *self)
{
    Page *p = self->pages;
    while (p) {
        Page *next = p->next;
        free(p->len2);
        free(p->enc);
        free(p->back8);
        free(p);
        p = next;
    }
    self->pages = NULL;
}

static int bit(const uint8_t *bits, unsigned u) { return bits[u >> 3] >> (u & 7) & 1; }
static void set_bit(uint8_t *bits, unsigned u) { bits[u >> 3] |= (uint8_t)(1u << (u & 7)); }

/* The units of n bytes of UTF-16LE output, as host values. */
static uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

/* Called with the handle's lock held. */
static IntlStatus page_learn(HandleObject *self, int cp, Page **out)
{
    Page *p;
    for (p = self->pages; p; p = p->next)
        if (p->cp == cp) {
            *out = p;
            return INTL_OK;
        }
    p = (Page *)calloc(1, sizeof *p);
    if (!p)
        return INTL_ERR_NO_MEMORY;
    p->cp = cp;
    /* Lead bytes, as the tool finds them: a lead and the byte after it give
       one character where two single bytes give two. */
    for (unsigned b = 0; b < 256; ++b) {
        uint8_t two[2] = {(uint8_t)b, 0x40};
        uint8_t u[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        IntlStatus s = p_Translate(self->ih, (CodePageId)cp, two, 2, CP_UNICODE, u, 0, 0);
        if (s != INTL_OK) {
            free(p);
            return s;
        }
        if (u[2] == 0xFF && u[3] == 0xFF) {
            p->cls[b] = C_LEAD;
            p->two_byte = 1;
        }
    }
    uint8_t bytes[256], units[512];
    for (unsigned b = 0; b < 256; ++b)
        bytes[b] = (uint8_t)b;
    /* Every byte alone: a lead byte alone is read as "?", which is not what
       it decodes to; its unit is never used. */
    IntlStatus s = p_Translate(self->ih, (CodePageId)cp, bytes, 256, CP_UNICODE, units, 0, 0);
    if (s == INTL_OK && p->two_byte)
        for (unsigned b = 0; b < 256 && s == INTL_OK; ++b)
            if (!(p->cls[b] & C_LEAD))
                s = p_Translate(self->ih, (CodePageId)cp, bytes + b, 1, CP_UNICODE, units + 2 * b, 0, 0);
    if (s != INTL_OK) {
        free(p);
        return s;
    }
    /* U+FFFD marks an undefined code unless U+FFFD goes back to it. */
    uint8_t fffd[2] = {0xFD, 0xFF}, fffd_out[4] = {0, 0, 0, 0};
    int fffd_back = -1;
    if (p_Translate(self->ih, CP_UNICODE, fffd, 2, (CodePageId)cp, fffd_out, 0, 0) == INTL_OK &&
        !(p->cls[fffd_out[0]] & C_LEAD))
        fffd_back = fffd_out[0];
    for (unsigned b = 0; b < 256; ++b) {
        uint16_t u = le16(units + 2 * b);
        p->unit[b] = u;
        if (p->cls[b] & C_LEAD)
            continue;
        if (u == 0xFFFD && (int)b != fffd_back)
            p->cls[b] = C_UNDEF;
        else if (u >= 0xD800 && u <= 0xDFFF)
            p->cls[b] = C_SURROGATE;
        else if (u > 0xFF)
            p->cls[b] = C_BMP;
        else if (u > 0x7F)
            p->cls[b] = C_LATIN1;
    }
    p->ascii_plain = p->latin1_plain = 1;
    for (unsigned b = 0; b < 256; ++b) {
        p->page_flags |= p->cls[b];
        if (b < 0x80 && (p->cls[b] || p->unit[b] != b))
            p->ascii_plain = 0;
        if (p->cls[b] & ~C_LATIN1 || p->unit[b] != b)
            p->latin1_plain = 0;
    }
    p->next = self->pages;
    STORE(self->pages, p);
    *out = p;
    return INTL_OK;
}

/* The output length of a translation: where a zero-filled and a 0xFF-filled
   output stop agreeing (the library reports no length). */
static size_t two_fill_length(uint8_t *a, uint8_t *b, size_t cap)
{
    size_t n = cap;
    while (n > 0 && a[n - 1] == 0 && b[n - 1] == 0xFF)
        --n;
    return n;
}

/* Which units come back through the page, and for a two-byte page which
   take two bytes: all 65536 translated at once.  Lock held. */
static IntlStatus page_learn_encode(HandleObject *self, Page *p)
{
    if (p->enc_ready)
        return p->enc_failed ? INTL_ERR_NO_CONV_TABLE : INTL_OK;
    const size_t N = 65536;
    uint8_t *units = (uint8_t *)malloc(2 * N), *a = (uint8_t *)calloc(2 * N, 1), *b = (uint8_t *)malloc(2 * N);
    uint8_t *back = (uint8_t *)malloc(2 * N);
    IntlStatus s = INTL_ERR_NO_MEMORY;
    if (!units || !a || !b || !back)
        goto done;
    for (size_t u = 0; u < N; ++u) {
        units[2 * u] = (uint8_t)u;
        units[2 * u + 1] = (uint8_t)(u >> 8);
    }
    memset(b, 0xFF, 2 * N);
    s = p_Translate(self->ih, CP_UNICODE, units, (uint32_t)(2 * N), (CodePageId)p->cp, a, 0, 0);
    if (s == INTL_OK)
        s = p_Translate(self->ih, CP_UNICODE, units, (uint32_t)(2 * N), (CodePageId)p->cp, b, 0, 0);
    if (s != INTL_OK) {
        p->enc_failed = 1;
        STORE(p->enc_ready, 1);
        goto done;
    }
    size_t len = two_fill_length(a, b, 2 * N);
    /* The codes one after another: a lead byte and its trail, or one byte. */
    size_t codes = 0, at = 0;
    if (p->two_byte) {
        p->len2 = (uint8_t *)calloc(N / 8, 1);
        if (!p->len2) {
            s = INTL_ERR_NO_MEMORY;
            goto done;
        }
        while (at < len && codes < N) {
            if ((p->cls[a[at]] & C_LEAD) && at + 1 < len) {
                set_bit(p->len2, (unsigned)codes);
                at += 2;
            } else {
                at += 1;
            }
            ++codes;
        }
    } else {
        codes = at = len;
    }
    if (codes == N && at == len) {
        /* The codes decoded back, all at once. */
        s = p_Translate(self->ih, (CodePageId)p->cp, a, (uint32_t)len, CP_UNICODE, back, 0, 0);
        if (s != INTL_OK)
            goto done;
        for (size_t u = 0; u < N; ++u)
            if (le16(back + 2 * u) == u)
                set_bit(p->back, (unsigned)u);
    } else {
        /* Outputs that run into each other: each unit by itself. */
        if (p->len2)
            memset(p->len2, 0, N / 8);
        for (size_t u = 0; u < N && s == INTL_OK; ++u) {
            uint8_t x[4] = {0, 0, 0, 0}, y[4] = {0xFF, 0xFF, 0xFF, 0xFF}, z[8];
            s = p_Translate(self->ih, CP_UNICODE, units + 2 * u, 2, (CodePageId)p->cp, x, 0, 0);
            if (s == INTL_OK)
                s = p_Translate(self->ih, CP_UNICODE, units + 2 * u, 2, (CodePageId)p->cp, y, 0, 0);
            size_t w = two_fill_length(x, y, 4);
            if (s != INTL_OK || w == 0)
                continue;
            if (w == 2 && p->len2)
                set_bit(p->len2, (unsigned)u);
            memset(z, 0xEE, sizeof z);
            s = p_Translate(self->ih, (CodePageId)p->cp, x, (uint32_t)w, CP_UNICODE, z, 0, 0);
            if (s == INTL_OK && w <= 2 && le16(z) == u && (w == 1 || !p->two_byte || (p->cls[x[0]] & C_LEAD)))
                set_bit(p->back, (unsigned)u);
        }
        if (s != INTL_OK)
            goto done;
    }
    p->ascii_exact = 1;
    for (unsigned u = 0; u < 128; ++u)
        p->ascii_exact &= bit(p->back, u);
    p->enc = (uint32_t *)malloc(N * sizeof *p->enc);
    if (p->enc) {
        /* the codes one after another, a unit each */
        at = 0;
        for (size_t u = 0; u < N; ++u) {
            uint32_t back = (uint32_t)bit(p->back, (unsigned)u) << 24;
            if (p->len2 && bit(p->len2, (unsigned)u)) {
                p->enc[u] = a[at] | (uint32_t)a[at + 1] << 8 | 2u << 16 | back;
                at += 2;
            } else {
                p->enc[u] = a[at] | 1u << 16 | back;
                at += 1;
            }
        }
        if (codes != N || at != len) {  /* learnt unit by unit: no table */
            free(p->enc);
            p->enc = NULL;
        }
    }
    p->back8 = (uint8_t *)malloc(N);
    for (size_t u = 0; u < N && p->back8; ++u)
        p->back8[u] = (uint8_t)bit(p->back, (unsigned)u);
    p->enc_ascii_plain = p->enc_latin1_plain = p->enc && !p->two_byte;
    for (unsigned u = 0; u < 256 && p->enc; ++u)
        if ((p->enc[u] & 0xFF) != u || !bit(p->back, u)) {
            p->enc_latin1_plain = 0;
            if (u < 0x80)
                p->enc_ascii_plain = 0;
        }
    STORE(p->enc_ready, 1);
done:
    free(units);
    free(a);
    free(b);
    free(back);
    return s;
}

/* Whether 28591 is the identity both ways, so that a Latin-1 str's storage
   is the page's text (lock held). */
static int latin1_identity(HandleObject *self)
{
    if (self->latin1_ok)
        return self->latin1_ok > 0;
    uint8_t bytes[256], units[512], back[256];
    for (unsigned b = 0; b < 256; ++b) {
        bytes[b] = (uint8_t)b;
        units[2 * b] = (uint8_t)b;
        units[2 * b + 1] = 0;
    }
    uint8_t got[512];
    int ok = p_Translate(self->ih, 28591, bytes, 256, CP_UNICODE, got, 0, 0) == INTL_OK &&
             memcmp(got, units, 512) == 0 &&
             p_Translate(self->ih, CP_UNICODE, units, 512, 28591, back, 0, 0) == INTL_OK &&
             memcmp(back, bytes, 256) == 0;
    self->latin1_ok = ok ? 1 : -1;
    return ok;
}

/* ---- arguments ------------------------------------------------------------ */

static int open_handle(HandleObject *self)
{
    if (!self->ih) {
        raise_status(INTL_ERR_BAD_HANDLE, "the handle is closed");
        return -1;
    }
    return 0;
}

/* A code page by number or name; the names resolved through _names once,
   and the argument of the handle's last call remembered (small numbers and
   names written in the source are the same object each call). */
static int page_arg_slow(PyObject *o, int *cp);

static inline int page_arg(HandleObject *self, PyObject *o, int *cp)
{
    if (o == self->arg) {
        *cp = self->arg_cp;
        return 0;
    }
    if (page_arg_slow(o, cp) < 0)
        return -1;
    Py_XSETREF(self->arg, Py_NewRef(o));
    self->arg_cp = *cp;
    return 0;
}

static int page_arg_slow(PyObject *o, int *cp)
{
    if (PyLong_CheckExact(o)) {
        long v = PyLong_AsLong(o);
        if (v >= 0 && v <= 0xFFFF && v != 65001 && v != 1201) {
            *cp = (int)v;
            return 0;
        }
    } else if (PyUnicode_CheckExact(o)) {
        PyObject *hit = PyDict_GetItemWithError(page_cache, o);
        if (hit) {
            *cp = (int)PyLong_AsLong(hit);
            return 0;
        }
        if (PyErr_Occurred())
            return -1;
    }
    PyObject *r = PyObject_CallOneArg(codepage_of, o);
    if (!r)
        return -1;
    *cp = (int)PyLong_AsLong(r);
    if (PyUnicode_CheckExact(o) && PyDict_Size(page_cache) < 1024 && PyDict_SetItem(page_cache, o, r) < 0) {
        Py_DECREF(r);
        return -1;
    }
    Py_DECREF(r);
    return 0;
}

enum { E_STRICT, E_REPLACE, E_OTHER };

static int errors_arg(PyObject *o, int *kind)
{
    if (!o) {
        *kind = E_STRICT;
        return 0;
    }
    if (!PyUnicode_Check(o)) {
        PyErr_Format(PyExc_TypeError, "errors must be a str, not %.100s", Py_TYPE(o)->tp_name);
        return -1;
    }
    *kind = PyUnicode_CompareWithASCIIString(o, "strict") == 0    ? E_STRICT
            : PyUnicode_CompareWithASCIIString(o, "replace") == 0 ? E_REPLACE
                                                                  : E_OTHER;
    return 0;
}

static PyObject *codec_name(int cp)
{
    PyObject *l = PyObject_CallFunction(label_of, "i", cp);
    if (!l)
        return NULL;
    PyObject *name = PyUnicode_FromFormat("tintl-%U", l);
    Py_DECREF(l);
    return name;
}

static PyObject *raise_decode(int cp, const uint8_t *data, Py_ssize_t n, Py_ssize_t start, Py_ssize_t end,
                              const char *reason)
{
    PyObject *name = codec_name(cp);
    if (!name)
        return NULL;
    PyObject *e = PyUnicodeDecodeError_Create(PyUnicode_AsUTF8(name), (const char *)data, n, start, end, reason);
    Py_DECREF(name);
    if (e) {
        PyErr_SetObject(PyExc_UnicodeDecodeError, e);
        Py_DECREF(e);
    }
    return NULL;
}

/* ---- decoding ------------------------------------------------------------ */

static int is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

/* The bits of n bytes together, for a short text: words, the last one
   overlapping, with no loop over single bytes. */
static inline uint64_t or_bytes(const uint8_t *s, Py_ssize_t n)
{
    uint64_t acc = 0, w;
    uint32_t v, x;
    if (n >= 8) {
        for (Py_ssize_t i = 0; i + 8 < n; i += 8) {
            memcpy(&w, s + i, 8);
            acc |= w;
        }
        memcpy(&w, s + n - 8, 8);
        return acc | w;
    }
    if (n >= 4) {
        memcpy(&v, s, 4);
        memcpy(&x, s + n - 4, 4);
        return v | x;
    }
    return n > 0 ? (uint64_t)(s[0] | s[n / 2] | s[n - 1]) : 0;
}

/* n bytes copied the same way. */
static inline void copy_short(uint8_t *o, const uint8_t *s, Py_ssize_t n)
{
    if (n >= 8) {
        for (Py_ssize_t i = 0; i + 8 < n; i += 8)
            memcpy(o + i, s + i, 8);
        memcpy(o + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        uint32_t v, x;
        memcpy(&v, s, 4);
        memcpy(&x, s + n - 4, 4);
        memcpy(o, &v, 4);
        memcpy(o + n - 4, &x, 4);
    } else if (n > 0) {
        uint8_t a = s[0], b = s[n / 2], c = s[n - 1];
        o[0] = a;
        o[n / 2] = b;
        o[n - 1] = c;
    }
}

/* The first problem at or after `from` in a two-byte page's text: a lead
   byte without a trail.  Also counts the characters before it and whether
   any of them is wider than Latin-1. */
typedef struct {
    Py_ssize_t at;      /* where the problem starts; n when none */
    Py_ssize_t end;     /* and ends */
    const char *reason;
    Py_ssize_t chars;   /* characters before it */
    int flags;          /* C_* of the characters before it */
} Walk;

static void walk_two_byte(const Page *p, const uint8_t *s, Py_ssize_t from, Py_ssize_t n, Walk *w)
{
    Py_ssize_t i = from, chars = 0;
    int flags = 0;
    w->reason = NULL;
    while (i < n) {
        uint8_t c = s[i];
        int k = p->cls[c];
        if (k & C_LEAD) {
            if (i + 1 >= n) {
                w->reason = "incomplete multibyte sequence";
                w->at = i;
                w->end = n;
                break;
            }
            if (!is_trail(s[i + 1])) {
                w->reason = "illegal multibyte sequence";
                w->at = i;
                w->end = i + 1;
                break;
            }
            flags |= C_BMP;
            i += 2;
        } else {
            flags |= k;
            i += 1;
        }
        ++chars;
    }
    if (!w->reason)
        w->at = w->end = n;
    w->chars = chars;
    w->flags = flags;
}

/* C_* of a single-byte page's text.  Runs of ASCII go eight bytes at a
   time, and once a character past Latin-1 is seen the rest cannot change
   the outcome unless the page has undefined bytes or surrogates. */
static int scan_single(const Page *p, const uint8_t *s, Py_ssize_t n)
{
    int flags = 0, enough = (p->page_flags & (C_UNDEF | C_SURROGATE)) ? 0 : C_BMP;
    Py_ssize_t i = 0;
    while (i < n) {
        if (p->ascii_plain && i + 8 <= n) {
            /* only the bytes with their high bit set are looked up */
            uint64_t w;
            memcpy(&w, s + i, 8);
            uint64_t m = w & 0x8080808080808080ull;
            while (m) {
                unsigned k = (unsigned)__builtin_ctzll(m) >> 3;
                flags |= p->cls[s[i + k]];
                m &= m - 1;
            }
            i += 8;
        } else {
            Py_ssize_t stop = i + 8 < n ? i + 8 : n;
            for (; i < stop; ++i)
                flags |= p->cls[s[i]];
        }
        if (flags & enough)
            break;
    }
    return flags;
}

/* The byte offset of character k of a two-byte page's clean text. */
static Py_ssize_t offset_of_char(const Page *p, const uint8_t *s, Py_ssize_t from, Py_ssize_t k)
{
    Py_ssize_t i = from;
    while (k-- > 0)
        i += (p->cls[s[i]] & C_LEAD) ? 2 : 1;
    return i;
}

/* The str of n bytes of clean text (no malformed code), as the library
   decodes them; *fffd receives the index of the first U+FFFD the library
   gave for an undefined code (-1 for none) when fffd is given. */
static PyObject *decode_clean(HandleObject *self, Page *p, const uint8_t *s, Py_ssize_t n, Py_ssize_t chars,
                              int flags, Py_ssize_t *fffd)
{
    if (fffd)
        *fffd = -1;
    if (n == 0)
        return PyUnicode_New(0, 0);
    int big = n > RELEASE_BYTES;
    IntlStatus st = INTL_OK;
    PyObject *out;
    if (!p->two_byte && !(flags & (C_BMP | C_UNDEF | C_SURROGATE))) {
        /* ASCII or Latin-1: the library writes the str's own storage as 28591. */
        out = PyUnicode_New(chars, (flags & C_LATIN1) ? 0xFF : 0x7F);
        if (!out)
            return NULL;
        int direct;
        LIB_BEGIN(self, big)
        direct = latin1_identity(self);
        if (direct)
            st = p_Translate(self->ih, (CodePageId)p->cp, s, (uint32_t)n, 28591, PyUnicode_DATA(out), 0, 0);
        LIB_END(self)
        if (direct) {
            if (st != INTL_OK) {
                Py_DECREF(out);
                return raise_status(st, "decoding");
            }
            return out;
        }
        Py_DECREF(out);
    }
    if (!(flags & C_SURROGATE) && little_endian()) {
        /* Two bytes a character: the library writes the str's storage as
           UTF-16.  A text of ASCII and Latin-1 lands here only when 28591
           is no identity; it is narrowed after. */
        out = PyUnicode_New(chars, 0xFFFF);
        if (!out)
            return NULL;
        uint16_t *u = (uint16_t *)PyUnicode_DATA(out);
        LIB_BEGIN(self, big)  /* the search for U+FFFD too: other threads run meanwhile */
        st = p_Translate(self->ih, (CodePageId)p->cp, s, (uint32_t)n, CP_UNICODE, u, 0, 0);
        if (st == INTL_OK && fffd && (flags & C_UNDEF || p->two_byte))
            for (Py_ssize_t k = 0; k < chars; ++k)
                if (u[k] == 0xFFFD) {
                    *fffd = k;
                    break;
                }
        LIB_END(self)
        if (st != INTL_OK) {
            Py_DECREF(out);
            return raise_status(st, "decoding");
        }
        if (!(flags & (C_BMP | C_UNDEF))) {
            PyObject *narrow = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, u, chars);
            Py_DECREF(out);
            return narrow;
        }
        return out;
    }
    /* Surrogates among the units, or a big-endian host: through UTF-16. */
    uint8_t *buf = (uint8_t *)PyMem_Malloc((size_t)chars * 2 + 2);
    if (!buf)
        return PyErr_NoMemory();
    LIB_BEGIN(self, big)
    st = p_Translate(self->ih, (CodePageId)p->cp, s, (uint32_t)n, CP_UNICODE, buf, 0, 0);
    LIB_END(self)
    if (st != INTL_OK) {
        PyMem_Free(buf);
        return raise_status(st, "decoding");
    }
    if (fffd)
        for (Py_ssize_t k = 0; k < chars; ++k)
            if (le16(buf + 2 * k) == 0xFFFD) {
                *fffd = k;
                break;
            }
    int order = -1;
    out = PyUnicode_DecodeUTF16((const char *)buf, chars * 2, "surrogatepass", &order);
    PyMem_Free(buf);
    return out;
}

#if defined(__GNUC__) && !defined(__clang__)
#define VECTORISE __attribute__((optimize("O3")))
#else
#define VECTORISE
#endif

/* The bits of all units together. */
VECTORISE static unsigned or_units(const uint16_t *u, Py_ssize_t n)
{
    unsigned acc = 0;
    for (Py_ssize_t i = 0; i < n; ++i)
        acc |= u[i];
    return acc;
}

VECTORISE static void narrow_units(const uint16_t *u, Py_ssize_t n, Py_UCS1 *o)
{
    for (Py_ssize_t i = 0; i < n; ++i)
        o[i] = (Py_UCS1)u[i];
}

/* A long text that is ASCII or Latin-1 as far as its first few KiB show:
   the library writes UTF-16 (its fastest output) into a str of two bytes a
   character, which is kept when a character needs them and else narrowed
   in one pass (a str is always in its narrowest form). */
static PyObject *decode_then_narrow(HandleObject *self, Page *p, const uint8_t *s, Py_ssize_t n)
{
    int big = n > RELEASE_BYTES;
    PyObject *wide = PyUnicode_New(n, 0xFFFF);
    if (!wide)
        return NULL;
    uint16_t *u = (uint16_t *)PyUnicode_2BYTE_DATA(wide);
    IntlStatus st;
    unsigned acc = 0;
    LIB_BEGIN(self, big)
    st = p_Translate(self->ih, (CodePageId)p->cp, s, (uint32_t)n, CP_UNICODE, u, 0, 0);
    if (st == INTL_OK)
        acc = or_units(u, n);
    LIB_END(self)
    if (st != INTL_OK) {
        Py_DECREF(wide);
        return raise_status(st, "decoding");
    }
    if (acc > 0xFF)
        return wide;
    PyObject *out = PyUnicode_New(n, acc > 0x7F ? 0xFF : 0x7F);
    if (out) {
        if (big) {
            Py_BEGIN_ALLOW_THREADS
            narrow_units(u, n, PyUnicode_1BYTE_DATA(out));
            Py_END_ALLOW_THREADS
        } else {
            narrow_units(u, n, PyUnicode_1BYTE_DATA(out));
        }
    }
    Py_DECREF(wide);
    return out;
}

/* UTF-16LE units to str: pairs joined, lone surrogates kept; an odd last
   byte is not read. */
static PyObject *from_units(const uint8_t *s, Py_ssize_t n)
{
    int order = -1;
    return PyUnicode_DecodeUTF16((const char *)s, n & ~(Py_ssize_t)1, "surrogatepass", &order);
}

/* -1, with the exception for a failed call on code page cp. */
static int page_failed(IntlStatus st, int cp)
{
    PyObject *l = PyObject_CallFunction(label_of, "i", cp);
    if (l) {
        raise_status(st, PyUnicode_AsUTF8(l));
        Py_DECREF(l);
    }
    return -1;
}

static Page *find_page(HandleObject *self, int cp)
{
    Page *p = LOAD(self->last);
    if (p && p->cp == cp)
        return p;
    for (p = LOAD(self->pages); p; p = p->next)
        if (p->cp == cp) {
            STORE(self->last, p);
            return p;
        }
    return NULL;
}

static int get_page(HandleObject *self, int cp, Page **p)
{
    if ((*p = find_page(self, cp)) != NULL)
        return 0;
    IntlStatus st;
    LIB_BEGIN(self, 0)
    st = self->ih ? page_learn(self, cp, p) : INTL_ERR_BAD_HANDLE;
    LIB_END(self)
    return st != INTL_OK ? page_failed(st, cp) : 0;
}

/* decode with errors "strict" or "replace" done here; None (no reference)
   asks the caller for the handlers' loop. */
static PyObject *decode_buf(HandleObject *self, const uint8_t *s, Py_ssize_t n, int cp, int ekind, int *other)
{
    *other = 0;
    if (open_handle(self) != 0)
        return NULL;
    if (cp == CP_UNICODE || cp == CP_NONE)
        return from_units(s, n);
    if (n > 0xFFFFFFFFu)
        return PyErr_Format(PyExc_ValueError, "texts are limited to 4 GiB a call");
    Page *p;
    if (get_page(self, cp, &p) < 0)
        return NULL;
    if (!p->two_byte) {
        if (n <= SHORT_CHARS && p->ascii_plain && !(or_bytes(s, n) & 0x8080808080808080ull)) {
            /* ASCII: the bytes are the characters */
            PyObject *out = PyUnicode_New(n, 0x7F);
            if (out)
                copy_short(PyUnicode_1BYTE_DATA(out), s, n);
            return out;
        }
        if (n > SHORT_CHARS && little_endian() && !(p->page_flags & C_SURROGATE) &&
            (ekind == E_REPLACE || !(p->page_flags & C_UNDEF)) &&
            !(scan_single(p, s, n < 4096 ? n : 4096) & (C_BMP | C_UNDEF)))
            return decode_then_narrow(self, p, s, n);
        int flags;
        if (n > RELEASE_BYTES) {
            Py_BEGIN_ALLOW_THREADS
            flags = scan_single(p, s, n);
            Py_END_ALLOW_THREADS
        } else {
            flags = scan_single(p, s, n);
        }
        if (flags & C_UNDEF) {
            if (ekind == E_STRICT) {
                Py_ssize_t i = 0;
                while (!(p->cls[s[i]] & C_UNDEF))
                    ++i;
                return raise_decode(cp, s, n, i, i + 1, "character maps to <undefined>");
            }
            if (ekind == E_OTHER) {
                *other = 1;
                return NULL;
            }
        }
        if (n <= SHORT_CHARS && !(flags & C_SURROGATE)) {
            PyObject *out = PyUnicode_New(n, (flags & (C_BMP | C_UNDEF)) ? 0xFFFF : (flags & C_LATIN1) ? 0xFF : 0x7F);
            if (!out)
                return NULL;
            if ((p->ascii_plain && !flags) || (p->latin1_plain && !(flags & ~C_LATIN1))) {
                copy_short(PyUnicode_1BYTE_DATA(out), s, n);  /* the bytes are the characters */
            } else if (PyUnicode_KIND(out) == PyUnicode_1BYTE_KIND) {
                Py_UCS1 *o = PyUnicode_1BYTE_DATA(out);
                for (Py_ssize_t i = 0; i < n; ++i)
                    o[i] = (Py_UCS1)p->unit[s[i]];
            } else {
                Py_UCS2 *o = PyUnicode_2BYTE_DATA(out);
                for (Py_ssize_t i = 0; i < n; ++i)
                    o[i] = p->unit[s[i]];
            }
            return out;
        }
        return decode_clean(self, p, s, n, n, flags, NULL);
    }
    Walk w;
    if (n > RELEASE_BYTES) {
        Py_BEGIN_ALLOW_THREADS
        walk_two_byte(p, s, 0, n, &w);
        Py_END_ALLOW_THREADS
    } else {
        walk_two_byte(p, s, 0, n, &w);
    }
    if (w.reason && ekind != E_STRICT) {
        *other = 1;
        return NULL;
    }
    Py_ssize_t fffd;
    PyObject *out = decode_clean(self, p, s, w.at, w.chars, w.flags, ekind == E_REPLACE ? NULL : &fffd);
    if (!out || ekind == E_REPLACE)
        return out;
    if (fffd >= 0) {
        Py_DECREF(out);
        if (ekind == E_OTHER) {
            *other = 1;
            return NULL;
        }
        Py_ssize_t at = offset_of_char(p, s, 0, fffd);
        return raise_decode(cp, s, n, at, at + ((p->cls[s[at]] & C_LEAD) ? 2 : 1), "character maps to <undefined>");
    }
    if (w.reason) {
        Py_DECREF(out);
        return raise_decode(cp, s, n, w.at, w.end, w.reason);
    }
    return out;
}

static PyObject *decode_obj(HandleObject *self, PyObject *data, int cp, PyObject *errors, int ekind)
{
    int other;
    PyObject *out;
    if (PyBytes_CheckExact(data)) {  /* no buffer to take and give back */
        out = decode_buf(self, (const uint8_t *)PyBytes_AS_STRING(data), PyBytes_GET_SIZE(data), cp, ekind, &other);
    } else {
        Py_buffer view;
        if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0)
            return NULL;
        out = decode_buf(self, (const uint8_t *)view.buf, view.len, cp, ekind, &other);
        PyBuffer_Release(&view);
    }
    if (other) {
        PyObject *b = PyBytes_Check(data) ? (Py_INCREF(data), data) : PyBytes_FromObject(data);
        if (!b)
            return NULL;
        out = PyObject_CallFunction(generic_decode, "OOiO", (PyObject *)self, b, cp, errors);
        Py_DECREF(b);
    }
    return out;
}

static inline int parse3(const char *what, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                  const char *const names[3], PyObject *a[3], int required);

static PyObject *H_decode(HandleObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    static const char *const names[] = {"data", "codepage", "errors"};
    PyObject *a[3];
    int cp, ekind;
    if (nargs == 2 && !kwnames && args[1] == self->arg && PyBytes_CheckExact(args[0]) && self->ih) {
        /* The common short call, on the page of the last: ASCII bytes where
           the page's ASCII is ASCII, and any bytes where the page is
           Latin-1, are the str's characters. */
        const Page *p = LOAD(self->last);
        const uint8_t *s = (const uint8_t *)PyBytes_AS_STRING(args[0]);
        Py_ssize_t n = PyBytes_GET_SIZE(args[0]);
        int high = 0;
        if (p && p->cp == self->arg_cp && p->ascii_plain && n <= SHORT_CHARS &&
            (!(high = (or_bytes(s, n) & 0x8080808080808080ull) != 0) || p->latin1_plain)) {
            if (n == 1)
                return PyUnicode_FromOrdinal(s[0]);  /* the interpreter's own one-character str */
            PyObject *out = PyUnicode_New(n, high ? 0xFF : 0x7F);
            if (out)
                copy_short(PyUnicode_1BYTE_DATA(out), s, n);
            return out;
        }
    }
    if (parse3("decode", args, nargs, kwnames, names, a, 2) < 0)
        return NULL;
    if (PyUnicode_Check(a[0]))
        return PyErr_Format(PyExc_TypeError, "expected bytes, not str");
    if (page_arg(self, a[1], &cp) < 0 || errors_arg(a[2], &ekind) < 0)
        return NULL;
    return decode_obj(self, a[0], cp, a[2], ekind);
}

/* ---- encoding ------------------------------------------------------------ */

/* The UTF-16 units of a str (pairs for characters past the BMP) as a
   buffer the caller frees; *units receives their count. */
static uint8_t *str_units(PyObject *text, Py_ssize_t *units)
{
    Py_ssize_t n = PyUnicode_GET_LENGTH(text), m = n;
    int kind = PyUnicode_KIND(text);
    const void *d = PyUnicode_DATA(text);
    if (kind == PyUnicode_4BYTE_KIND)
        for (Py_ssize_t i = 0; i < n; ++i)
            m += ((const Py_UCS4 *)d)[i] > 0xFFFF;
    uint8_t *out = (uint8_t *)PyMem_Malloc((size_t)m * 2 + 2);
    if (!out) {
        PyErr_NoMemory();
        return NULL;
    }
    uint8_t *o = out;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, d, i);
        if (c > 0xFFFF) {
            unsigned hi = 0xD800 + ((c - 0x10000) >> 10), lo = 0xDC00 + ((c - 0x10000) & 0x3FF);
            *o++ = (uint8_t)hi;
            *o++ = (uint8_t)(hi >> 8);
            *o++ = (uint8_t)lo;
            *o++ = (uint8_t)(lo >> 8);
        } else {
            *o++ = (uint8_t)c;
            *o++ = (uint8_t)(c >> 8);
        }
    }
    *units = m;
    return out;
}

/* The first character of text at or after `from` that the page lacks, and
   the end of that run of such characters; -1 when none.  A character past
   the BMP is lacking unless both halves of its pair come back. */
/* The first character at or after from that the page lacks; n for none. */
static Py_ssize_t first_lacking(const Page *p, int kind, const void *d, Py_ssize_t from, Py_ssize_t n)
{
    Py_ssize_t i = from;
    if (kind == PyUnicode_1BYTE_KIND) {
        const Py_UCS1 *c = (const Py_UCS1 *)d;
        while (i < n) {
            if (p->ascii_exact && i + 8 <= n) {
                uint64_t w;
                memcpy(&w, c + i, 8);
                if (!(w & 0x8080808080808080ull)) {
                    i += 8;
                    continue;
                }
            }
            Py_ssize_t stop = i + 8 < n ? i + 8 : n;
            for (; i < stop; ++i)
                if (!bit(p->back, c[i]))
                    return i;
        }
        return n;
    }
    if (kind == PyUnicode_2BYTE_KIND) {
        /* Blocks of 32 with no branch but one, the unit's byte looked up. */
        const Py_UCS2 *c = (const Py_UCS2 *)d;
        if (p->back8)
            for (; i + 32 <= n; i += 32) {
                unsigned all = 1;
                for (int k = 0; k < 32; ++k)
                    all &= p->back8[c[i + k]];
                if (!all)
                    break;
            }
        for (; i < n; ++i)
            if (!bit(p->back, c[i]))
                return i;
        return n;
    }
    const Py_UCS4 *c = (const Py_UCS4 *)d;
    for (; i < n; ++i) {
        Py_UCS4 u = c[i];
        if (u > 0xFFFF ? !(bit(p->back, 0xD800 + ((u - 0x10000) >> 10)) && bit(p->back, 0xDC00 + ((u - 0x10000) & 0x3FF)))
                       : !bit(p->back, u))
            return i;
    }
    return n;
}

static Py_ssize_t lacking(const Page *p, PyObject *text, Py_ssize_t from, Py_ssize_t *end)
{
    Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    int kind = PyUnicode_KIND(text);
    const void *d = PyUnicode_DATA(text);
    Py_ssize_t i;
#define LACKS(c)                                                                                      \
    ((c) > 0xFFFF ? !(bit(p->back, 0xD800 + (((c) - 0x10000) >> 10)) &&                              \
                      bit(p->back, 0xDC00 + (((c) - 0x10000) & 0x3FF)))                               \
                  : !bit(p->back, (c)))
    if (kind == PyUnicode_1BYTE_KIND && p->ascii_exact && PyUnicode_IS_ASCII(text))
        return -1;
    if (n - from > RELEASE_BYTES) {
        Py_BEGIN_ALLOW_THREADS
        i = first_lacking(p, kind, d, from, n);
        Py_END_ALLOW_THREADS
    } else {
        i = first_lacking(p, kind, d, from, n);
    }
    if (i >= n)
        return -1;
    Py_ssize_t j = i + 1;
    while (j < n) {
        Py_UCS4 c = PyUnicode_READ(kind, d, j);
        if (!LACKS(c))
            break;
        ++j;
    }
#undef LACKS
    *end = j;
    return i;
}

/* The bytes of a str in the page as the library gives them (its "?" or
   stand-in for what the page lacks). */
static PyObject *encode_all(HandleObject *self, Page *p, PyObject *text)
{
    Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    if (n == 0)
        return PyBytes_FromStringAndSize(NULL, 0);
    int kind = PyUnicode_KIND(text);
    const uint8_t *src = (const uint8_t *)PyUnicode_DATA(text);
    uint8_t *own = NULL;
    Py_ssize_t units = n;
    CodePageId from = CP_UNICODE;
    int direct_latin1 = 0;
    if (kind == PyUnicode_1BYTE_KIND && !p->two_byte) {
        LIB_BEGIN(self, 0)
        direct_latin1 = latin1_identity(self);
        LIB_END(self)
    }
    if (direct_latin1) {
        from = 28591;  /* the str's own storage is Latin-1 text */
    } else if (kind == PyUnicode_2BYTE_KIND && little_endian()) {
        /* the str's own storage is UTF-16 */
    } else {
        own = str_units(text, &units);
        if (!own)
            return NULL;
        src = own;
    }
    /* The output's length: a byte a unit, or for a two-byte page what the
       page learnt of each unit. */
    Py_ssize_t len = units;
    if (p->two_byte) {
        if (from == 28591) {
            for (Py_ssize_t i = 0; i < n; ++i)
                len += bit(p->len2, src[i]);
        } else {
            for (Py_ssize_t i = 0; i < units; ++i)
                len += bit(p->len2, le16(src + 2 * i));
        }
    }
    /* A two-byte page's output goes into room for two bytes a unit (the
       most the library writes), then is cut to the length found. */
    PyObject *out = PyBytes_FromStringAndSize(NULL, p->two_byte ? 2 * units : len);
    if (!out) {
        PyMem_Free(own);
        return NULL;
    }
    IntlStatus st;
    Py_ssize_t srclen = from == 28591 ? n : 2 * units;
    LIB_BEGIN(self, srclen > RELEASE_BYTES)
    st = p_Translate(self->ih, from, src, (uint32_t)srclen, (CodePageId)p->cp, PyBytes_AS_STRING(out), 0, 0);
    LIB_END(self)
    PyMem_Free(own);
    if (st != INTL_OK) {
        Py_DECREF(out);
        return raise_status(st, "encoding");
    }
    if (p->two_byte && _PyBytes_Resize(&out, len) < 0)
        return NULL;
    return out;
}

/* The bytes of n characters of a str of one or two bytes a character from
   the page's table into o; their length, or -1 when `check` is set and the
   page lacks a character (o is then garbage).  A two-byte page's codes are
   written as two bytes each time, the second overwritten when the code is
   one: o has room for two bytes a character there. */
static inline __attribute__((always_inline)) Py_ssize_t encode_table_(const Page *p, int kind, const void *d,
                                                                    Py_ssize_t n, uint8_t *o, int check)
{
    const uint32_t *enc = p->enc;
    uint32_t ok = 1u << 24;
    uint8_t *start = o;
#define EACH(T, ONE)                                        \
    do {                                                    \
        const T *c = (const T *)d;                          \
        for (Py_ssize_t i = 0; i < n; ++i) {                \
            uint32_t e = enc[c[i]];                         \
            ONE;                                            \
            if (check)                                      \
                ok &= e;                                    \
        }                                                   \
    } while (0)
#define SINGLE (*o++ = (uint8_t)e)
#define PAIR (o[0] = (uint8_t)e, o[1] = (uint8_t)(e >> 8), o += e >> 16 & 3)
    if (!p->two_byte) {
        if (kind == PyUnicode_1BYTE_KIND)
            EACH(Py_UCS1, SINGLE);
        else
            EACH(Py_UCS2, SINGLE);
    } else {
        if (kind == PyUnicode_1BYTE_KIND)
            EACH(Py_UCS1, PAIR);
        else
            EACH(Py_UCS2, PAIR);
    }
#undef EACH
#undef SINGLE
#undef PAIR
    return ok ? o - start : -1;
}

VECTORISE static Py_ssize_t encode_table(const Page *p, int kind, const void *d, Py_ssize_t n, uint8_t *o)
{
    return encode_table_(p, kind, d, n, o, 0);
}

VECTORISE static Py_ssize_t encode_table_checked(const Page *p, int kind, const void *d, Py_ssize_t n, uint8_t *o)
{
    return encode_table_(p, kind, d, n, o, 1);
}

static int get_encode_page(HandleObject *self, int cp, Page **p)
{
    if (get_page(self, cp, p) < 0)
        return -1;
    if (LOAD((*p)->enc_ready) && !(*p)->enc_failed)
        return 0;
    IntlStatus st;
    LIB_BEGIN(self, 0)
    st = self->ih ? page_learn_encode(self, *p) : INTL_ERR_BAD_HANDLE;
    LIB_END(self)
    return st != INTL_OK ? page_failed(st, cp) : 0;
}

static PyObject *to_units_bytes(PyObject *text)
{
    Py_ssize_t units;
    uint8_t *u = str_units(text, &units);
    if (!u)
        return NULL;
    PyObject *out = PyBytes_FromStringAndSize((const char *)u, units * 2);
    PyMem_Free(u);
    return out;
}

static PyObject *encode_str(HandleObject *self, PyObject *text, int cp, PyObject *errors, int ekind)
{
    if (!PyUnicode_Check(text))
        return PyErr_Format(PyExc_TypeError, "expected str, not %.100s", Py_TYPE(text)->tp_name);
    if (open_handle(self) != 0)
        return NULL;
    if (cp == CP_UNICODE || cp == CP_NONE)
        return to_units_bytes(text);
    if (PyUnicode_GET_LENGTH(text) > 0x7FFFFFFF)
        return PyErr_Format(PyExc_ValueError, "texts are limited to 4 GiB a call");
    Page *p;
    if (get_encode_page(self, cp, &p) < 0)
        return NULL;
    if (PyUnicode_IS_ASCII(text) ? p->enc_ascii_plain && p->ascii_exact
                                 : PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND && p->enc_latin1_plain)
        /* the str's storage is the page's text, every character defined */
        return PyBytes_FromStringAndSize((const char *)PyUnicode_1BYTE_DATA(text), PyUnicode_GET_LENGTH(text));
    Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    int kind = PyUnicode_KIND(text);
    if (p->enc && kind != PyUnicode_4BYTE_KIND) {
        /* Texts of every length are encoded from what the handle learnt of
           the page (the library's code for each unit by itself): faster than
           the library's call on long ones too, single- and two-byte pages
           (0.26 ms a MiB against 0.32-0.49 ms).  Room for two bytes a
           character on a two-byte page, cut after; whether the page lacks
           a character is found on the way. */
        PyObject *out = PyBytes_FromStringAndSize(NULL, p->two_byte ? 2 * n : n);
        if (!out)
            return NULL;
        const void *d = PyUnicode_DATA(text);
        uint8_t *o = (uint8_t *)PyBytes_AS_STRING(out);
        Py_ssize_t (*f)(const Page *, int, const void *, Py_ssize_t, uint8_t *) =
            ekind == E_REPLACE ? encode_table : encode_table_checked;
        Py_ssize_t len;
        if (n > RELEASE_BYTES) {
            Py_BEGIN_ALLOW_THREADS
            len = f(p, kind, d, n, o);
            Py_END_ALLOW_THREADS
        } else {
            len = f(p, kind, d, n, o);
        }
        if (len >= 0) {
            if (len != PyBytes_GET_SIZE(out) && _PyBytes_Resize(&out, len) < 0)
                return NULL;
            return out;
        }
        Py_DECREF(out);  /* a character the page lacks: told below */
    }
    if (ekind != E_REPLACE) {
        Py_ssize_t end, at = lacking(p, text, 0, &end);
        if (at >= 0) {
            if (ekind == E_OTHER)
                return PyObject_CallFunction(generic_encode, "OOiO", (PyObject *)self, text, cp, errors);
            PyObject *name = codec_name(cp), *l = PyObject_CallFunction(label_of, "i", cp);
            if (name && l) {
                PyObject *reason = PyUnicode_FromFormat("not in %U", l);
                if (reason) {
                    PyObject *e = PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnnO", name, text, at, end,
                                                        reason);
                    if (e) {
                        PyErr_SetObject(PyExc_UnicodeEncodeError, e);
                        Py_DECREF(e);
                    }
                    Py_DECREF(reason);
                }
            }
            Py_XDECREF(name);
            Py_XDECREF(l);
            return NULL;
        }
    }
    return encode_all(self, p, text);
}

static inline int parse3(const char *what, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                  const char *const names[3], PyObject *a[3], int required)
{
    if (!kwnames && nargs >= required && nargs <= 3) {  /* the common call: all given by position */
        a[0] = args[0];
        a[1] = args[1];
        a[2] = nargs > 2 ? args[2] : NULL;
        return 0;
    }
    Py_ssize_t nk = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    a[0] = a[1] = a[2] = NULL;
    if (nargs > 3) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most 3 arguments", what);
        return -1;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i)
        a[i] = args[i];
    for (Py_ssize_t k = 0; k < nk; ++k) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        int found = 0;
        for (int j = 0; j < 3; ++j)
            if (!a[j] && PyUnicode_CompareWithASCIIString(key, names[j]) == 0) {
                a[j] = args[nargs + k];
                found = 1;
                break;
            }
        if (!found) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument %R", what, key);
            return -1;
        }
    }
    for (int j = 0; j < required; ++j)
        if (!a[j]) {
            PyErr_Format(PyExc_TypeError, "%s() missing argument '%s'", what, names[j]);
            return -1;
        }
    return 0;
}

static PyObject *H_encode(HandleObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    static const char *const names[] = {"text", "codepage", "errors"};
    PyObject *a[3];
    int cp, ekind;
    if (nargs == 2 && !kwnames && args[1] == self->arg && PyUnicode_CheckExact(args[0]) &&
        PyUnicode_KIND(args[0]) == PyUnicode_1BYTE_KIND && self->ih) {
        /* The common short call, on the page of the last: an ASCII str's
           storage is its bytes where the page's ASCII is ASCII, a Latin-1
           one's where the page is Latin-1. */
        const Page *p = LOAD(self->last);
        if (p && p->cp == self->arg_cp && LOAD(p->enc_ready) &&
            (PyUnicode_IS_ASCII(args[0]) ? p->enc_ascii_plain && p->ascii_exact : p->enc_latin1_plain))
            return PyBytes_FromStringAndSize((const char *)PyUnicode_1BYTE_DATA(args[0]),
                                             PyUnicode_GET_LENGTH(args[0]));
    }
    if (parse3("encode", args, nargs, kwnames, names, a, 2) < 0 || page_arg(self, a[1], &cp) < 0 ||
        errors_arg(a[2], &ekind) < 0)
        return NULL;
    return encode_str(self, a[0], cp, a[2], ekind);
}

/* Batch forms: one call for a sequence (the keys' is _keys_of). */
enum Batch { B_DECODE, B_ENCODE };

static PyObject *batch(HandleObject *self, enum Batch op, PyObject *const *args, Py_ssize_t nargs,
                       PyObject *kwnames)
{
    static const char *const names[] = {"items", "codepage", "errors"};
    const char *what = op == B_DECODE ? "decode_all" : "encode_all";
    PyObject *a[3];
    int cp, ekind;
    if (parse3(what, args, nargs, kwnames, names, a, 2) < 0 || page_arg(self, a[1], &cp) < 0 ||
        errors_arg(a[2], &ekind) < 0)
        return NULL;
    PyObject *seq = PySequence_Fast(a[0], op == B_DECODE ? "decode_all() takes a sequence of bytes"
                                                         : "encode_all() takes a sequence of str");
    if (!seq)
        return NULL;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    PyObject *out = PyList_New(n);
    for (Py_ssize_t i = 0; out && i < n; ++i) {
        PyObject *item = PySequence_Fast_GET_ITEM(seq, i), *r;
        if (op == B_ENCODE)
            r = encode_str(self, item, cp, a[2], ekind);
        else if (PyUnicode_Check(item))
            r = PyErr_Format(PyExc_TypeError, "expected bytes, not str");
        else
            r = decode_obj(self, item, cp, a[2], ekind);
        if (!r) {
            Py_CLEAR(out);
            break;
        }
        PyList_SET_ITEM(out, i, r);
    }
    Py_DECREF(seq);
    return out;
}

static PyObject *H_decode_all(HandleObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    return batch(self, B_DECODE, args, nargs, kwnames);
}

static PyObject *H_encode_all(HandleObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    return batch(self, B_ENCODE, args, nargs, kwnames);
}

/* ---- what the handlers' loop needs ---------------------------------------- */

/* _decode_scan(data, cp, start): (start, end, reason) of the first code at or
   after start that does not decode, or None. */
static PyObject *H_decode_scan(HandleObject *self, PyObject *args)
{
    Py_buffer v;
    int cp;
    Py_ssize_t from;
    if (!PyArg_ParseTuple(args, "y*in", &v, &cp, &from))
        return NULL;
    const uint8_t *s = (const uint8_t *)v.buf;
    Py_ssize_t n = v.len;
    PyObject *r = NULL;
    Page *p;
    if (open_handle(self) < 0 || get_page(self, cp, &p) < 0)
        goto done;
    if (!p->two_byte) {
        for (Py_ssize_t i = from; i < n; ++i)
            if (p->cls[s[i]] & C_UNDEF) {
                r = Py_BuildValue("nns", i, i + 1, "character maps to <undefined>");
                goto done;
            }
        r = Py_NewRef(Py_None);
        goto done;
    }
    Walk w;
    walk_two_byte(p, s, from, n, &w);
    Py_ssize_t fffd;
    PyObject *t = decode_clean(self, p, s + from, w.at - from, w.chars, w.flags, &fffd);
    if (!t)
        goto done;
    Py_DECREF(t);
    if (fffd >= 0) {
        Py_ssize_t at = offset_of_char(p, s, from, fffd);
        r = Py_BuildValue("nns", at, at + ((p->cls[s[at]] & C_LEAD) ? 2 : 1), "character maps to <undefined>");
    } else if (w.reason) {
        r = Py_BuildValue("nns", w.at, w.end, w.reason);
    } else {
        r = Py_NewRef(Py_None);
    }
done:
    PyBuffer_Release(&v);
    return r;
}

/* _decode_clean(data, cp): the library's text of data that has no problem. */
static PyObject *H_decode_clean(HandleObject *self, PyObject *args)
{
    Py_buffer v;
    int cp;
    if (!PyArg_ParseTuple(args, "y*i", &v, &cp))
        return NULL;
    PyObject *r = NULL;
    int other;
    r = decode_buf(self, (const uint8_t *)v.buf, v.len, cp, E_REPLACE, &other);
    PyBuffer_Release(&v);
    return r;
}

/* _encode_scan(text, cp, start): (start, end) of the first run of
   characters the page lacks at or after start, or None. */
static PyObject *H_encode_scan(HandleObject *self, PyObject *args)
{
    PyObject *text;
    int cp;
    Py_ssize_t from;
    if (!PyArg_ParseTuple(args, "Uin", &text, &cp, &from))
        return NULL;
    Page *p;
    if (open_handle(self) < 0 || get_encode_page(self, cp, &p) < 0)
        return NULL;
    Py_ssize_t end, at = lacking(p, text, from, &end);
    if (at < 0)
        Py_RETURN_NONE;
    return Py_BuildValue("nn", at, end);
}

static PyObject *H_encode_clean(HandleObject *self, PyObject *args)
{
    PyObject *text;
    int cp;
    if (!PyArg_ParseTuple(args, "Ui", &text, &cp))
        return NULL;
    return encode_str(self, text, cp, NULL, E_REPLACE);
}

/* ---- translation between pages, and the other calls ------------------------ */

/* _translate(data, from, to): the library's output, its length found by two
   fillings where it is not known beforehand. */
static PyObject *H_translate_raw(HandleObject *self, PyObject *args)
{
    Py_buffer v;
    int from, to;
    if (!PyArg_ParseTuple(args, "y*ii", &v, &from, &to))
        return NULL;
    PyObject *r = NULL;
    Py_ssize_t n = v.len;
    if (from == CP_UNICODE)
        n &= ~(Py_ssize_t)1;
    if (open_handle(self) != 0)
        goto done;
    if (n > 0xFFFFFFFFu) {
        PyErr_SetString(PyExc_ValueError, "texts are limited to 4 GiB a call");
        goto done;
    }
    if (n == 0) {
        r = PyBytes_FromStringAndSize(NULL, 0);
        goto done;
    }
    size_t cap = 2 * (size_t)n;
    uint8_t *a = (uint8_t *)PyMem_Malloc(cap), *b = (uint8_t *)PyMem_Malloc(cap);
    if (!a || !b) {
        PyMem_Free(a);
        PyMem_Free(b);
        PyErr_NoMemory();
        goto done;
    }
    memset(a, 0, cap);
    memset(b, 0xFF, cap);
    IntlStatus st;
    LIB_BEGIN(self, n > RELEASE_BYTES)
    st = p_Translate(self->ih, (CodePageId)from, v.buf, (uint32_t)n, (CodePageId)to, a, 0, 0);
    if (st == INTL_OK)
        st = p_Translate(self->ih, (CodePageId)from, v.buf, (uint32_t)n, (CodePageId)to, b, 0, 0);
    LIB_END(self)
    if (st != INTL_OK) {
        PyObject *l1 = PyObject_CallFunction(label_of, "i", from), *l2 = PyObject_CallFunction(label_of, "i", to);
        if (l1 && l2) {
            PyObject *what = PyUnicode_FromFormat("%U to %U", l1, l2);
            if (what) {
                raise_status(st, PyUnicode_AsUTF8(what));
                Py_DECREF(what);
            }
        }
        Py_XDECREF(l1);
        Py_XDECREF(l2);
    } else {
        size_t len = two_fill_length(a, b, cap);
        if (to == CP_UNICODE)
            len += len & 1;
        r = PyBytes_FromStringAndSize((const char *)a, (Py_ssize_t)len);
    }
    PyMem_Free(a);
    PyMem_Free(b);
done:
    PyBuffer_Release(&v);
    return r;
}

static PyObject *H_cmp(HandleObject *self, PyObject *args)
{
    int cp, flags;
    Py_buffer a, b;
    if (!PyArg_ParseTuple(args, "iy*y*i", &cp, &a, &b, &flags))
        return NULL;
    PyObject *r = NULL;
    if (open_handle(self) == 0) {
        int16_t res = 0;
        IntlStatus st;
        LIB_BEGIN(self, a.len + b.len > RELEASE_BYTES)
        if (flags & INTL_SORT_LEVELS)
            st = p_StrCmpLevels(self->ih, (CodePageId)cp, a.buf, (uint32_t)a.len, b.buf, (uint32_t)b.len,
                                (uint16_t)(flags & ~INTL_SORT_LEVELS), &res);
        else
            st = p_StrCmp(self->ih, (CodePageId)cp, a.buf, (uint32_t)a.len, b.buf, (uint32_t)b.len,
                          (uint16_t)flags, &res);
        LIB_END(self)
        r = st ? raise_status(st, "comparing") : PyLong_FromLong(res);
    }
    PyBuffer_Release(&a);
    PyBuffer_Release(&b);
    return r;
}

/* The key of one text as bytes: built into a buffer that most keys fit,
   asked for again at the length the library reports when not. */
static PyObject *key_bytes(HandleObject *self, int cp, const void *text, uint32_t len, uint16_t flags)
{
    char small[512];
    size_t room = 2 * (size_t)len + 16;
    char *buf = room <= sizeof small ? small : PyMem_Malloc(room);
    if (!buf)
        return PyErr_NoMemory();
    for (;;) {
        uint32_t got = 0;
        IntlStatus st;
        LIB_BEGIN(self, len > RELEASE_BYTES)
        st = p_SortKey(self->ih, (CodePageId)cp, text, len, flags, buf, (uint32_t)room, &got);
        LIB_END(self)
        if (st == INTL_OK) {
            PyObject *r = PyBytes_FromStringAndSize(buf, got);
            if (buf != small)
                PyMem_Free(buf);
            return r;
        }
        if (buf != small)
            PyMem_Free(buf);
        if (st != INTL_ERR_BUFFER_TOO_SMALL || got <= room || got == UINT32_MAX)
            return raise_status(st, "sort key");
        room = got;
        buf = PyMem_Malloc(room);
        if (!buf)
            return PyErr_NoMemory();
    }
}

static PyObject *H_key_raw(HandleObject *self, PyObject *args)
{
    int cp, flags;
    Py_buffer t;
    if (!PyArg_ParseTuple(args, "iy*i", &cp, &t, &flags))
        return NULL;
    PyObject *r = NULL;
    if (open_handle(self) == 0)
        r = key_bytes(self, cp, t.buf, (uint32_t)t.len, (uint16_t)flags);
    PyBuffer_Release(&t);
    return r;
}

/* The key of a str in the multi-level or one variant's order.  The library
   is given the str's own storage where that is UTF-16LE (2-byte storage on
   a little-endian machine; a lone surrogate is one unit either way), a short
   1-byte str widened on the stack, and only other texts copied to the heap. */
static PyObject *str_key(HandleObject *self, uint16_t flags, PyObject *text)
{
    if (!PyUnicode_Check(text))
        return PyErr_Format(PyExc_TypeError, "bytes need a code page (codepage=...), not %s given alone",
                            Py_TYPE(text)->tp_name);
    Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    int kind = PyUnicode_KIND(text);
    const void *d = PyUnicode_DATA(text);
    uint8_t wide[2 * SHORT_CHARS];
    if (kind == PyUnicode_1BYTE_KIND && n <= SHORT_CHARS) {
        const Py_UCS1 *c = (const Py_UCS1 *)d;
        for (Py_ssize_t i = 0; i < n; ++i) {
            wide[2 * i] = c[i];
            wide[2 * i + 1] = 0;
        }
        return key_bytes(self, CP_UNICODE, wide, (uint32_t)(n * 2), flags);
    }
    if (kind == PyUnicode_2BYTE_KIND && little_endian() && n <= 0x7FFFFFFF)
        return key_bytes(self, CP_UNICODE, d, (uint32_t)(n * 2), flags);
    Py_ssize_t units;
    uint8_t *u = str_units(text, &units);
    if (!u)
        return NULL;
    PyObject *r = units > 0x7FFFFFFF ? PyErr_Format(PyExc_ValueError, "texts are limited to 4 GiB a call")
                                     : key_bytes(self, CP_UNICODE, u, (uint32_t)(units * 2), flags);
    PyMem_Free(u);
    return r;
}

/* What sort_key() gives for str on this engine: a callable holding the
   handle and the flags, called without a bound method or partial between
   (sorted() calls it once per item). */
typedef struct {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    HandleObject *h;
    uint16_t flags;
} KeyFunctionObject;

static PyObject *K_vectorcall(PyObject *o, PyObject *const *args, size_t nargsf, PyObject *kwnames)
{
    KeyFunctionObject *k = (KeyFunctionObject *)o;
    if (PyVectorcall_NARGS(nargsf) != 1 || (kwnames && PyTuple_GET_SIZE(kwnames)))
        return PyErr_Format(PyExc_TypeError, "a sort key function takes one text");
    if (open_handle(k->h) != 0)
        return NULL;
    return str_key(k->h, k->flags, args[0]);
}

static PyObject *K_call(PyObject *o, PyObject *args, PyObject *kw)
{
    if (kw && PyDict_GET_SIZE(kw))
        return PyErr_Format(PyExc_TypeError, "a sort key function takes one text");
    return K_vectorcall(o, &PyTuple_GET_ITEM(args, 0), (size_t)PyTuple_GET_SIZE(args), NULL);
}

static void K_dealloc(PyObject *o)
{
    PyTypeObject *tp = Py_TYPE(o);
    PyObject_GC_UnTrack(o);
    Py_CLEAR(((KeyFunctionObject *)o)->h);
    tp->tp_free(o);
    Py_DECREF(tp);
}

static int K_traverse(PyObject *o, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(o));
    Py_VISIT(((KeyFunctionObject *)o)->h);
    return 0;
}

static int K_clear(PyObject *o)
{
    Py_CLEAR(((KeyFunctionObject *)o)->h);
    return 0;
}

static PyMemberDef K_members[] = {
#if PY_VERSION_HEX >= 0x03090000
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(KeyFunctionObject, vectorcall), READONLY, NULL},
#endif
    {NULL, 0, 0, 0, NULL},
};

static PyType_Slot K_slots[] = {
    {Py_tp_call, K_call},
    {Py_tp_dealloc, K_dealloc},
    {Py_tp_traverse, K_traverse},
    {Py_tp_clear, K_clear},
    {Py_tp_members, K_members},
    {Py_tp_doc, "A text's sort key as bytes, by a handle's order."},
    {0, NULL},
};

static PyType_Spec K_spec = {
    "tintl._native.KeyFunction", sizeof(KeyFunctionObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC
#if PY_VERSION_HEX >= 0x03090000
        | Py_TPFLAGS_HAVE_VECTORCALL
#endif
    , K_slots,
};

static PyObject *key_function_type;

/* _key_function(flags): the key function of sort_key() for str. */
static PyObject *H_key_function(HandleObject *self, PyObject *arg)
{
    long flags = PyLong_AsLong(arg);
    if (flags == -1 && PyErr_Occurred())
        return NULL;
    PyTypeObject *tp = (PyTypeObject *)key_function_type;
    KeyFunctionObject *k = (KeyFunctionObject *)tp->tp_alloc(tp, 0);
    if (!k)
        return NULL;
    k->vectorcall = K_vectorcall;
    k->h = (HandleObject *)Py_NewRef((PyObject *)self);
    k->flags = (uint16_t)flags;
    return (PyObject *)k;
}

/* _keys_of(flags, texts): the keys of a sequence of str, as a list. */
static PyObject *H_keys_of(HandleObject *self, PyObject *const *args, Py_ssize_t nargs)
{
    if (nargs != 2)
        return PyErr_Format(PyExc_TypeError, "_keys_of(flags, texts)");
    long flags = PyLong_AsLong(args[0]);
    if (flags == -1 && PyErr_Occurred())
        return NULL;
    if (open_handle(self) != 0)
        return NULL;
    PyObject *seq = PySequence_Fast(args[1], "sort_keys() takes a sequence of str");
    if (!seq)
        return NULL;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    PyObject *out = PyList_New(n);
    for (Py_ssize_t i = 0; out && i < n; ++i) {
        PyObject *k = str_key(self, (uint16_t)flags, PySequence_Fast_GET_ITEM(seq, i));
        if (!k)
            Py_CLEAR(out);
        else
            PyList_SET_ITEM(out, i, k);
    }
    Py_DECREF(seq);
    return out;
}

static PyObject *H_split_raw(HandleObject *self, PyObject *args)
{
    int cp, at;
    Py_buffer t;
    if (!PyArg_ParseTuple(args, "iy*i", &cp, &t, &at))
        return NULL;
    PyObject *r = NULL;
    if (open_handle(self) == 0) {
        uint16_t len = (uint16_t)t.len;
        IntlStatus st;
        LIB_BEGIN(self, 0)
        st = p_Split(self->ih, (CodePageId)cp, t.buf, (uint16_t)at, &len);
        LIB_END(self)
        r = st ? raise_status(st, "split point") : PyLong_FromLong(len);
    }
    PyBuffer_Release(&t);
    return r;
}

static PyObject *H_highest_raw(HandleObject *self, PyObject *args)
{
    int cp, flags;
    if (!PyArg_ParseTuple(args, "ii", &cp, &flags) || open_handle(self) < 0)
        return NULL;
    uint8_t out = 255;
    IntlStatus st;
    LIB_BEGIN(self, 0)
    st = p_Highest(self->ih, (CodePageId)cp, (uint16_t)flags, &out);
    LIB_END(self)
    return st ? raise_status(st, "highest character") : PyLong_FromLong(out);
}

static PyObject *H_normalize_raw(HandleObject *self, PyObject *args)
{
    int cp;
    Py_buffer t;
    Py_ssize_t count;
    if (!PyArg_ParseTuple(args, "iw*n", &cp, &t, &count))
        return NULL;
    PyObject *r = NULL;
    if (open_handle(self) == 0) {
        IntlStatus st = INTL_OK;
        LIB_BEGIN(self, t.len > RELEASE_BYTES)
        if (count)
            st = p_Normalize(self->ih, (CodePageId)cp, t.buf, (uint32_t)count);
        LIB_END(self)
        r = st ? raise_status(st, "normalising") : Py_NewRef(Py_None);
    }
    PyBuffer_Release(&t);
    return r;
}

/* ---- lifecycle ------------------------------------------------------------ */

static PyObject *H_open(HandleObject *self, PyObject *args)
{
    const char *dir, *lang, *what;
    int cache;
    if (!PyArg_ParseTuple(args, "yiys", &dir, &cache, &lang, &what))
        return NULL;
    if (!p_Init)
        return PyErr_Format(PyExc_RuntimeError, "tintl._native is not bound to the library");
    if (self->ih)
        return PyErr_Format(PyExc_RuntimeError, "the handle is open");
    if (self->pages)  /* learnt from another table file */
        return PyErr_Format(PyExc_RuntimeError, "a closed handle is not opened again");
    IntlHandle *h = NULL;
    IntlStatus st;
    Py_BEGIN_ALLOW_THREADS
    st = p_Init(dir, (uint16_t)cache, lang, &h);
    Py_END_ALLOW_THREADS
    if (st)
        return raise_status(st, what);
    self->ih = h;
    Py_RETURN_NONE;
}

static PyObject *H_close(HandleObject *self, PyObject *Py_UNUSED(ignored))
{
    IntlHandle *h;
    IntlStatus st = INTL_OK;
    LIB_BEGIN(self, 1)
    h = self->ih;
    self->ih = NULL;
    if (h)
        st = p_Terminate(h);
    LIB_END(self)
    /* What the handle learnt of its pages stays until the handle goes: a
       call in another thread may be reading it, without the lock. */
    if (st)
        return raise_status(st, "closing the table file");
    Py_RETURN_NONE;
}

static PyObject *H_unload(HandleObject *self, PyObject *Py_UNUSED(ignored))
{
    if (open_handle(self) != 0)
        return NULL;
    LIB_BEGIN(self, 0)
    if (self->ih)
        p_Unload(self->ih);
    LIB_END(self)
    Py_RETURN_NONE;
}

static PyObject *H_get_closed(HandleObject *self, void *Py_UNUSED(c)) { return PyBool_FromLong(self->ih == NULL); }

static PyObject *H_new(PyTypeObject *type, PyObject *args, PyObject *kw)
{
    (void)args;
    (void)kw;
    HandleObject *self = (HandleObject *)type->tp_alloc(type, 0);
    if (!self)
        return NULL;
    self->lock = PyThread_allocate_lock();
    if (!self->lock) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return (PyObject *)self;
}

static void H_dealloc(HandleObject *self)
{
    PyTypeObject *tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (self->ih)
        p_Terminate(self->ih);
    self->ih = NULL;
    page_free_all(self);
    Py_CLEAR(self->arg);
    if (self->lock)
        PyThread_free_lock(self->lock);
    tp->tp_free((PyObject *)self);
    Py_DECREF(tp);
}

static int H_traverse(PyObject *self, visitproc visit, void *arg)
{
    Py_VISIT(Py_TYPE(self));
    return 0;
}

static int H_clear(PyObject *self) { (void)self; return 0; }

#define FAST (PyCFunction)(void (*)(void))
static PyMethodDef H_methods[] = {
    {"decode", FAST H_decode, METH_FASTCALL | METH_KEYWORDS,
     "decode(data, codepage, errors='strict') -> str"},
    {"encode", FAST H_encode, METH_FASTCALL | METH_KEYWORDS,
     "encode(text, codepage, errors='strict') -> bytes"},
    {"decode_all", FAST H_decode_all, METH_FASTCALL | METH_KEYWORDS,
     "decode_all(items, codepage, errors='strict') -> list of str"},
    {"encode_all", FAST H_encode_all, METH_FASTCALL | METH_KEYWORDS,
     "encode_all(items, codepage, errors='strict') -> list of bytes"},
    {"_decode_scan", (PyCFunction)H_decode_scan, METH_VARARGS, NULL},
    {"_decode_clean", (PyCFunction)H_decode_clean, METH_VARARGS, NULL},
    {"_encode_scan", (PyCFunction)H_encode_scan, METH_VARARGS, NULL},
    {"_encode_clean", (PyCFunction)H_encode_clean, METH_VARARGS, NULL},
    {"_translate", (PyCFunction)H_translate_raw, METH_VARARGS, NULL},
    {"_cmp", (PyCFunction)H_cmp, METH_VARARGS, NULL},
    {"_key_raw", (PyCFunction)H_key_raw, METH_VARARGS, NULL},
    {"_key_function", (PyCFunction)H_key_function, METH_O, NULL},
    {"_keys_of", FAST H_keys_of, METH_FASTCALL, NULL},
    {"_split_raw", (PyCFunction)H_split_raw, METH_VARARGS, NULL},
    {"_highest_raw", (PyCFunction)H_highest_raw, METH_VARARGS, NULL},
    {"_normalize_raw", (PyCFunction)H_normalize_raw, METH_VARARGS, NULL},
    {"_open", (PyCFunction)H_open, METH_VARARGS, NULL},
    {"close", (PyCFunction)H_close, METH_NOARGS, "Release every table and the file.  Closing twice is harmless."},
    {"unload", (PyCFunction)H_unload, METH_NOARGS, "Release every table read so far; they are read again on demand."},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef H_getset[] = {
    {"closed", (getter)H_get_closed, NULL, "Whether the handle is closed.", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyType_Slot H_slots[] = {
    {Py_tp_new, H_new},
    {Py_tp_dealloc, H_dealloc},
    {Py_tp_traverse, H_traverse},
    {Py_tp_clear, H_clear},
    {Py_tp_methods, H_methods},
    {Py_tp_getset, H_getset},
    {Py_tp_doc, "The compiled engine's handle: one open table file."},
    {0, NULL},
};

static PyType_Spec H_spec = {
    "tintl._native.Handle", sizeof(HandleObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, H_slots,
};

/* ---- the module ------------------------------------------------------------ */

static void *symbol(void *lib, const char *name)
{
#ifdef _WIN32
    return (void *)GetProcAddress((HMODULE)lib, name);
#else
    return dlsym(lib, name);
#endif
}

/* bind(dl_handle, status_error, codepage, label, decode, encode): the
   library the package loaded, and the package's functions used here. */
static PyObject *M_bind(PyObject *module, PyObject *args)
{
    (void)module;
    PyObject *addr, *fs[5];
    if (!PyArg_ParseTuple(args, "OOOOOO", &addr, &fs[0], &fs[1], &fs[2], &fs[3], &fs[4]))
        return NULL;
    void *lib = PyLong_AsVoidPtr(addr);
    if (!lib && PyErr_Occurred())
        return NULL;
    struct {
        const char *name;
        void **slot;
    } want[] = {
        {"tuIntlInit", (void **)&p_Init},         {"tuIntlTerminate", (void **)&p_Terminate},
        {"tuIntlUnloadTables", (void **)&p_Unload}, {"tuIntlTranslateStr", (void **)&p_Translate},
        {"tuIntlStrCmp", (void **)&p_StrCmp},     {"tuIntlSplitStr", (void **)&p_Split},
        {"tuIntlHighestChar", (void **)&p_Highest}, {"tuIntlNormalizeStr", (void **)&p_Normalize},
        {"tuIntlStrCmpLevels", (void **)&p_StrCmpLevels}, {"tuIntlSortKey", (void **)&p_SortKey},
    };
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
        void *f = symbol(lib, want[i].name);
        if (!f)
            return PyErr_Format(PyExc_ImportError, "the tintl library has no %s", want[i].name);
        *want[i].slot = f;
    }
    PyObject **globals[] = {&status_error, &codepage_of, &label_of, &generic_decode, &generic_encode};
    for (int i = 0; i < 5; ++i) {
        Py_XSETREF(*globals[i], Py_NewRef(fs[i]));
    }
    Py_RETURN_NONE;
}

static PyMethodDef M_methods[] = {
    {"bind", M_bind, METH_VARARGS, "bind(dl_handle, status_error, codepage, label, decode, encode)"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "tintl._native", "The compiled engine of the tintl package.", -1, M_methods,
    NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__native(void)
{
    PyObject *m = PyModule_Create(&module_def);
    if (!m)
        return NULL;
    page_cache = PyDict_New();
    PyObject *type = PyType_FromSpec(&H_spec);
    key_function_type = PyType_FromSpec(&K_spec);
    if (!page_cache || !type || !key_function_type || PyModule_AddObject(m, "Handle", type) < 0) {
        Py_XDECREF(type);
        Py_DECREF(m);
        return NULL;
    }
    PyModule_AddIntConstant(m, "RELEASE_BYTES", RELEASE_BYTES);
    return m;
}
