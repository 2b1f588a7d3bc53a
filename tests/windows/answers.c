/*
 * Answers of the library to a fixed battery of calls on a table file, as
 * one hash for each language and one for the compressed-Unicode calls:
 *   answers <table directory>
 * Built natively and for Windows, the two must print the same lines on the
 * same table file: nothing may depend on the width of pointers or long, nor
 * on the byte order of the host.  Unicode texts are UTF-16LE bytes on every
 * host, as the library takes and gives them, and every value is hashed in
 * little-endian byte order.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tintl.h"

static uint64_t h; /* FNV-1a over every status and result */

static void mix(const void *p, size_t n)
{
    const unsigned char *b = p;
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
}

/* A 32-bit value, in little-endian byte order on every machine. */
static void mixu(uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    mix(b, 4);
}

/* A 16-bit value, likewise. */
static void mix16(uint16_t v)
{
    unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
    mix(b, 2);
}

/* Stores unit i of a UTF-16LE text. */
static void put16(void *text, size_t i, uint16_t v)
{
    unsigned char *b = text;
    b[2 * i] = (unsigned char)v;
    b[2 * i + 1] = (unsigned char)(v >> 8);
}

static void print(const char *name)
{
    printf("%s %08lx%08lx\n", name, (unsigned long)(h >> 32), (unsigned long)(h & 0xFFFFFFFFu));
}

/* The same pseudo-random texts everywhere. */
static uint32_t rng = 12345;

static uint32_t next(void)
{
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}

/* A second stream for the sort keys, so that the texts of the other calls
   stay as they were. */
static uint32_t keyRng = 777;

static uint32_t nextKey(void)
{
    keyRng = keyRng * 1103515245u + 12345u;
    return keyRng >> 8;
}

/* Sort keys (one variant and the multi-level order, keys cut short by a
   small buffer too) and the multi-level comparison. */
static void keys(IntlHandle *handle)
{
    static const uint16_t pages[] = {1252, 1251, CP_UNICODE, CP_SJIS};
    for (int k = 0; k < 200; ++k) {
        unsigned char a[32], b[32];
        for (uint32_t i = 0; i < 32; ++i) {
            a[i] = (unsigned char)(nextKey() % 224 + 32);
            b[i] = (nextKey() % 3) ? a[i] : (unsigned char)(nextKey() % 224 + 32);
        }
        uint32_t la = nextKey() % 32;
        uint32_t lb = nextKey() % 32;
        uint16_t cp = pages[nextKey() % 4];
        uint16_t flags = (uint16_t)(nextKey() & 0x137);
        uint32_t capacity = nextKey() % 2 ? 200 : nextKey() % 8;
        uint8_t key[200];
        uint32_t length = 0;
        memset(key, 0, sizeof key);
        mixu(tuIntlSortKey(handle, cp, a, la, flags, key, capacity, &length));
        mixu(length);
        mix(key, sizeof key);
        int16_t r = 9;
        mixu(tuIntlStrCmpLevels(handle, cp, a, la, b, lb, flags, &r));
        mix16((uint16_t)r);
    }
}

static unsigned char src[300000], dst[700000];

int main(int argc, char **argv)
{
    if (argc != 2) {
        printf("usage: answers <table directory>\n");
        return 2;
    }
    IntlHandle *handle;
    const char *langs[] = {"en", "de", "fr", "sv", "es", "da", "fi", "nl", "it", "pt",
                           "no", "is", "cs", "pl", "hu", "tr", "ru", "el", "ja"};
    const uint16_t cps[] = {437,  850,  852,  866,  874,   1250,  1251,  1252, 1253, 1254,
                            1255, 1256, 1257, 1258, 10000, 20866, 28591, 932,  17316};
    for (size_t l = 0; l < sizeof langs / sizeof *langs; ++l) {
        IntlStatus s = tuIntlInit(argv[1], (uint16_t)(l % 4), langs[l], &handle);
        h = 14695981039346656037ull;
        mixu(s);
        if (s) {
            printf("%s init 0x%lx\n", langs[l], (unsigned long)s);
            continue;
        }
        for (size_t c = 0; c < sizeof cps / sizeof *cps; ++c) {
            uint16_t cp = cps[c];
            for (int i = 0; i < 256; ++i)
                src[i] = (unsigned char)i;
            memset(dst, 0, 1024);
            mixu(tuIntlTranslateStr(handle, cp, src, 256, CP_UNICODE, dst, 0, 0));
            mix(dst, 512);
            for (uint32_t u = 0; u < 65536; ++u) {
                src[2 * u] = (unsigned char)u;
                src[2 * u + 1] = (unsigned char)(u >> 8);
            }
            memset(dst, 0, 140000);
            mixu(tuIntlTranslateStr(handle, CP_UNICODE, src, 131072, cp, dst, 0, 0));
            mix(dst, 140000);
            /* random text, through Unicode and to another code page */
            for (int i = 0; i < 4000; ++i)
                src[i] = (unsigned char)(next() % 224 + 32);
            memset(dst, 0, 10000);
            mixu(tuIntlTranslateStr(handle, cp, src, 4000, 1252, dst, 0, 0));
            mix(dst, 10000);
            memcpy(dst, src, 4000);
            mixu(tuIntlTranslateStr(handle, cp, dst, 4000, CP_UNICODE, dst, 0, 0));
            mix(dst, 8000);
            for (uint16_t v = 0; v < 4; ++v) {
                uint8_t hi = 0;
                mixu(tuIntlHighestChar(handle, cp, v, &hi));
                mix(&hi, 1);
            }
            for (int k = 0; k < 300; ++k) {
                unsigned char a[24], b[24];
                uint32_t la = next() % 24, lb = next() % 24;
                for (uint32_t i = 0; i < 24; ++i) {
                    a[i] = (unsigned char)(next() % 224 + 32);
                    b[i] = (next() % 3) ? a[i] : (unsigned char)(next() % 224 + 32);
                }
                int16_t r = 9;
                uint16_t flags = (uint16_t)(next() & 0x37);
                mixu(tuIntlStrCmp(handle, cp, a, la, b, lb, flags, &r));
                mix16((uint16_t)r);
                uint16_t len = 0;
                mixu(tuIntlSplitStr(handle, cp, a, (uint16_t)la, &len));
                mix16(len);
            }
            memcpy(dst, src, 4000);
            mixu(tuIntlNormalizeStr(handle, cp, dst, 4000));
            mix(dst, 4000);
        }
        /* Unicode comparisons */
        for (int k = 0; k < 500; ++k) {
            uint16_t a[16], b[16];
            for (int i = 0; i < 16; ++i) {
                uint16_t u = (uint16_t)(next() % 0x300);
                put16(a, i, u);
                put16(b, i, (next() % 3) ? u : (uint16_t)(next() % 0x300));
            }
            /* drawn one by one: the order in which arguments are
               evaluated differs between compilers and targets */
            uint32_t la = 2 * (next() % 17);
            uint32_t lb = 2 * (next() % 17);
            uint16_t flags = (uint16_t)(next() & 0x37);
            int16_t r = 9;
            mixu(tuIntlStrCmp(handle, CP_UNICODE, a, la, b, lb, flags, &r));
            mix16((uint16_t)r);
        }
        keys(handle);
        mixu(tuIntlUnloadTables(handle));
        mixu(tuIntlTerminate(handle));
        print(langs[l]);
    }
    /* Compressed Unicode */
    h = 14695981039346656037ull;
    for (int k = 0; k < 2000; ++k) {
        uint16_t text[200], back[200];
        memset(back, 0, sizeof back);
        uint32_t n = next() % 200;
        uint32_t base = next() % 0x10000;
        for (uint32_t i = 0; i < n; ++i)
            put16(text, i, (uint16_t)((next() % 4) ? base + next() % 100 : next()));
        uint8_t packed[1000];
        uint32_t size = sizeof packed;
        mixu(tuIntlCompressUnicode(text, 2 * n, packed, &size));
        mixu(size);
        mix(packed, size < sizeof packed ? size : sizeof packed);
        mixu(tuIntlGetCompUnicodeNoOfBytes(packed));
        mixu(tuIntlDecompressUnicode(packed, back, 200));
        mix(back, 2 * n);
    }
    print("compress");
    return 0;
}
