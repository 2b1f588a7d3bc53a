/* ts_key_text on byte strings no sort key need hold: every byte value, keys
   that are prefixes of one another, and differences in each bit of the last
   partial group.  The text's memcmp order and equality must be the key's. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tintl_sql.h"

static int sign(int v) { return (v > 0) - (v < 0); }

static int bytes_cmp(const uint8_t *a, size_t an, const uint8_t *b, size_t bn)
{
    int r = memcmp(a, b, an < bn ? an : bn);
    return r ? sign(r) : sign((int)an - (int)bn);
}

static int failures;

static void check(const uint8_t *a, size_t an, const uint8_t *b, size_t bn)
{
    char ta[TS_KEY_TEXT_ROOM(32)], tb[TS_KEY_TEXT_ROOM(32)];
    size_t tan = ts_key_text(a, an, ta), tbn = ts_key_text(b, bn, tb);
    for (size_t i = 0; i < tan; ++i)
        if (ta[i] <= 0) {
            fprintf(stderr, "character %zu of a key's text is 0x%02X\n", i, (unsigned char)ta[i]);
            ++failures;
            return;
        }
    int want = bytes_cmp(a, an, b, bn), got = bytes_cmp((const uint8_t *)ta, tan, (const uint8_t *)tb, tbn);
    if (want != got && failures++ < 10) {
        fprintf(stderr, "keys of %zu and %zu bytes compare %d, their texts %d:", an, bn, want, got);
        for (size_t i = 0; i < an; ++i)
            fprintf(stderr, " %02X", a[i]);
        fprintf(stderr, " |");
        for (size_t i = 0; i < bn; ++i)
            fprintf(stderr, " %02X", b[i]);
        fprintf(stderr, "\n");
    }
}

int main(void)
{
    /* Every key of up to two bytes against every other. */
    static uint8_t keys[1 + 256 + 65536][2];
    static size_t lens[1 + 256 + 65536];
    size_t n = 1;
    for (int x = 0; x < 256; ++x, ++n)
        keys[n][0] = (uint8_t)x, lens[n] = 1;
    for (int x = 0; x < 65536; ++x, ++n)
        keys[n][0] = (uint8_t)(x >> 8), keys[n][1] = (uint8_t)x, lens[n] = 2;
    for (size_t i = 0; i < 257; ++i)
        for (size_t j = 0; j < n; ++j)
            check(keys[i], lens[i], keys[j], lens[j]);
    /* Longer keys: a shared prefix of 0 to 20 bytes, then anything, with the
       second key often a prefix of the first. */
    srand(29);
    for (int round = 0; round < 500000; ++round) {
        uint8_t a[32], b[32];
        size_t an = (size_t)rand() % 25, bn = (size_t)rand() % 25, common = (size_t)rand() % 21;
        for (size_t i = 0; i < 32; ++i)
            a[i] = (uint8_t)(rand() % 4 == 0 ? 0xFF - rand() % 3 : rand()), b[i] = (uint8_t)rand();
        memcpy(b, a, common);
        if (round % 3 == 0)
            bn = an < bn ? an : bn, memcpy(b, a, bn);
        check(a, an, b, bn);
    }
    if (failures)
        fprintf(stderr, "%d keys out of order as text\n", failures);
    return failures != 0;
}
