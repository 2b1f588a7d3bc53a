/* A tour of tintl on the default table file: every export at work on real
 * text.
 *
 *     tour [DIRECTORY]
 *
 * DIRECTORY holds TUINTL.TB (default: the build's or the install's tables
 * directory, TOUR_TABLES).  Text is printed as UTF-8, translated for the
 * terminal through code page 1200 by the library itself. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tintl.h>

#ifndef TOUR_TABLES
/* Used when the build defines no TOUR_TABLES of its own; a directory given on the command line
   replaces either one in main. */
#define TOUR_TABLES "/usr/local/share/tintl"
#endif

/* Read by open_language at each open, so main must replace it before the first section runs. */
static const char *directory = TOUR_TABLES;

/* Does not return: exit(1) ends the program, so code after a failed check can rely on the call's
   output without an else branch. */
static void fail(const char *what, IntlStatus status)
{
    fprintf(stderr, "tour: %s: status 0x%X\n", what, (unsigned)status);
    exit(1);
}

/* Returns an open handle or ends the program, so callers need no null test. The caller owns the
   handle and gives it to tuIntlTerminate. */
static IntlHandle *open_language(const char *language)
{
    IntlHandle *handle = NULL;
    IntlStatus status = tuIntlInit(directory, 8, language, &handle);
    if (status != INTL_OK) {
        fprintf(stderr, "tour: cannot open %s/TUINTL.TB: status 0x%X\n", directory, (unsigned)status);
        exit(1);
    }
    return handle;
}

/* UTF-16LE units to UTF-8 on stdout. */
static void put_utf16(const uint8_t *text, uint32_t bytes)
{
    uint32_t i;
    /* i + 1 < bytes keeps text[i + 1] inside the text: an odd last byte is dropped, and an empty
       text prints nothing. */
    for (i = 0; i + 1 < bytes; i += 2) {
        /* Low byte first, built by shifts, so the result does not depend on the byte order of the
           machine. */
        unsigned u = text[i] | (unsigned)text[i + 1] << 8;
        /* A high surrogate is joined with the unit after it when four bytes are left. D83D DE00
           gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. With no unit left, it goes through the
           three-byte branch by itself. */
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes) {
            unsigned low = text[i + 2] | (unsigned)text[i + 3] << 8;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            /* Steps over the low surrogate; the loop's own i += 2 steps over the high one. */
            i += 2;
        }
        if (u < 0x80) {
            putchar((int)u);
        } else if (u < 0x800) {
            putchar((int)(0xC0 | u >> 6));
            putchar((int)(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            /* Top 4 bits, then 6 and 6: U+20AC gives E2 82 AC. */
            putchar((int)(0xE0 | u >> 12));
            putchar((int)(0x80 | (u >> 6 & 0x3F)));
            putchar((int)(0x80 | (u & 0x3F)));
        } else {
            putchar((int)(0xF0 | u >> 18));
            putchar((int)(0x80 | (u >> 12 & 0x3F)));
            putchar((int)(0x80 | (u >> 6 & 0x3F)));
            putchar((int)(0x80 | (u & 0x3F)));
        }
    }
}

/* The characters of Shift-JIS text: a lead byte starts a pair. */
static uint32_t sjis_chars(const uint8_t *text, uint32_t bytes)
{
    /* Half-width katakana, 0xA1 to 0xDF, lie between the two lead ranges and count as one byte
       each. The bytes 82 A0 41 make two characters. A lead byte at the very end still counts as
       one, and i then passes bytes and ends the loop. */
    uint32_t i = 0, count = 0;
    while (i < bytes) {
        uint8_t b = text[i];
        i += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        ++count;
    }
    return count;
}

/* Text of a code page on stdout, through 1200. */
static void put_text(IntlHandle *handle, CodePageId cp, const void *text, uint32_t bytes)
{
    uint8_t unicode[1024];
    IntlStatus status;
    /* UTF-16 needs no translation, and going round the buffer also spares it the length limit
       below. */
    if (cp == CP_UNICODE) {
        put_utf16(text, bytes);
        return;
    }
    /* A source byte gives at most one UTF-16 unit of two bytes, so 512 source bytes fill the
       1024-byte buffer. Longer text is cut here to keep the translation inside it. */
    if (bytes > sizeof unicode / 2)
        bytes = sizeof unicode / 2;
    status = tuIntlTranslateStr(handle, cp, text, bytes, CP_UNICODE, unicode, 0, 0);
    if (status != INTL_OK)
        fail("tuIntlTranslateStr", status);
    /* The call hands back no output length, so it is worked out from the source: one unit per
       character. For Shift-JIS that is fewer units than bytes: 82 A0 41 gives 2 units, 4 bytes. */
    put_utf16(unicode, 2 * (cp == CP_SJIS ? sjis_chars(text, bytes) : bytes));
}

/* The space goes between bytes and not after the last, so callers can print straight on. */
static void put_hex(const uint8_t *bytes, uint32_t n)
{
    uint32_t i;
    for (i = 0; i < n; ++i)
        printf("%02X%s", bytes[i], i + 1 < n ? " " : "");
}

/* ---- Translation -------------------------------------------------------- */

/* "Größere Übungen für Äpfel: 5 € – „schön“." in code page 1252. */
static const char sentence1252[] =
    "Gr\xF6\xDF" "ere \xDC" "bungen f\xFCr \xC4pfel: 5 \x80 \x96 \x84sch\xF6n\x93.";

/* Each step feeds the next: the UTF-16 made from 1252 becomes Shift-JIS, that becomes UTF-16 again
   and then 1252. The array unicode must stay untouched to the end, where the in-place result is
   compared with it. */
static void translation(void)
{
    IntlHandle *handle = open_language("de");
    /* strlen leaves out the terminating zero, so none of the results below is zero-terminated and
       each is printed by length. The sentence has 41 bytes. */
    uint32_t n = (uint32_t)strlen(sentence1252);
    /* The UTF-16 arrays must hold 2 * n bytes, 82 for this sentence; back takes such a text twice,
       once from Shift-JIS and once in place. */
    uint8_t in850[128], unicode[256], sjis[256], back[256], again[128];
    uint32_t units, sjisLength, i;
    IntlStatus status;

    printf("== Translation: a German sentence through 1252, 850, UTF-16 and Shift-JIS\n");
    printf("1252        (%2u bytes): ", (unsigned)n);
    put_text(handle, 1252, sentence1252, n);
    printf("\n");

    /* Both pages use one byte per character, so n is also the length of the result. */
    status = tuIntlTranslateStr(handle, 1252, sentence1252, n, 850, in850, 0, 0);
    if (status != INTL_OK)
        fail("1252 -> 850", status);
    printf("850         (%2u bytes): ", (unsigned)n);
    put_text(handle, 850, in850, n);
    printf("   (no euro sign, dashes or curly quotes in 850: the fallback table's ASCII)\n");

    status = tuIntlTranslateStr(handle, 1252, sentence1252, n, CP_UNICODE, unicode, 0, 0);
    if (status != INTL_OK)
        fail("1252 -> 1200", status);
    /* One unit per 1252 byte: 41 units, 82 bytes. */
    units = n;
    printf("UTF-16LE    (%2u bytes): ", (unsigned)(2 * units));
    /* Twelve bytes are the first six characters, starting 47 00 72 00 F6 00. */
    put_hex(unicode, 12);
    printf(" ...\n");

    /* Unicode to Shift-JIS: never longer than the source. */
    status = tuIntlTranslateStr(handle, CP_UNICODE, unicode, 2 * units, CP_SJIS, sjis, 0, 0);
    if (status != INTL_OK)
        fail("1200 -> 932", status);
    /* Its length: count the characters back (a lead byte starts a pair). */
    for (i = 0, sjisLength = 0; i < units; ++i) {
        /* sjisLength is both the read position and the sum so far. Counting characters, one per
           source unit, tells the loop where to stop, since the call does not report how much it
           wrote. */
        uint8_t b = sjis[sjisLength];
        sjisLength += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    }
    printf("Shift-JIS   (%2u bytes): ", (unsigned)sjisLength);
    put_text(handle, CP_SJIS, sjis, sjisLength);
    printf("\n             bytes: ");
    put_hex(sjis, sjisLength);
    printf("\n");

    /* And back: Shift-JIS to Unicode to 1252. */
    status = tuIntlTranslateStr(handle, CP_SJIS, sjis, sjisLength, CP_UNICODE, back, 0, 0);
    if (status != INTL_OK)
        fail("932 -> 1200", status);
    /* The Shift-JIS text holds units characters and each came back as one unit, so the UTF-16
       length is again 2 * units. */
    status = tuIntlTranslateStr(handle, CP_UNICODE, back, 2 * units, 1252, again, 0, 0);
    if (status != INTL_OK)
        fail("1200 -> 1252", status);
    printf("back to 1252 (%2u bytes): ", (unsigned)units);
    put_text(handle, 1252, again, units);
    printf("   (what Shift-JIS lacks stayed approximated)\n");

    /* In place: 1252 to UTF-16 in the same buffer, twice the length. */
    memcpy(back, sentence1252, n);
    /* Source and target are the same array: n bytes go in at its start and 2 * n come out. A
       failed status is not passed to fail here but shows up as DIFFERENT. */
    status = tuIntlTranslateStr(handle, 1252, back, n, CP_UNICODE, back, 0, 0);
    printf("in place 1252 -> UTF-16: %s\n\n",
           status == INTL_OK && memcmp(back, unicode, 2 * n) == 0 ? "same result" : "DIFFERENT");
    tuIntlTerminate(handle);
}

/* ---- Sorting ------------------------------------------------------------ */

static IntlHandle *sortHandle;
/* qsort gives its comparison function no extra argument, so the handle and flags reach
   compare_words through these two variables. sort_words must set both before it calls qsort. */
static uint16_t sortFlags;

/* qsort passes pointers to the array elements, which are themselves string pointers, hence the
   double indirection. The sign of the library's result is what qsort needs. */
static int compare_words(const void *a, const void *b)
{
    const char *left = *(const char *const *)a, *right = *(const char *const *)b;
    int16_t result = 0;
    IntlStatus status = tuIntlStrCmp(sortHandle, 1252, left, (uint32_t)strlen(left), right,
                                     (uint32_t)strlen(right), sortFlags, &result);
    /* A comparison function cannot report an error to qsort, so a failure ends the program from
       inside the sort. */
    if (status != INTL_OK)
        fail("tuIntlStrCmp", status);
    return result;
}

static void sort_words(const char *language, const char **words, size_t count)
{
    static const char *const meaning[4] = {"case- and accent-blind", "accent-aware",
                                           "case- and accent-aware", "alternative order"};
    /* Room for 16 pointers, which is the limit on count; the longest list here has 9 words. */
    const char *sorted[16];
    uint16_t variant;
    size_t i;
    sortHandle = open_language(language);
    for (variant = 0; variant < 4; ++variant) {
        /* A fresh copy for each variant keeps the caller's order intact and stops one variant's
           result from being the next one's input, which could show where words compare equal. */
        memcpy(sorted, words, count * sizeof *words);
        sortFlags = variant;
        qsort(sorted, count, sizeof *sorted, compare_words);
        printf("%s %u (%-22s):", language, (unsigned)variant, meaning[variant]);
        for (i = 0; i < count; ++i) {
            putchar(' ');
            put_text(sortHandle, 1252, sorted[i], (uint32_t)strlen(sorted[i]));
        }
        printf("\n");
    }
    tuIntlTerminate(sortHandle);
}

/* Octal escapes stand where a hex digit follows: "\337e" is one byte and then the letter e, while
   "\xDFe" would take the e into the escape. */
static void sorting(void)
{
    /* 1252 text: Müller, Mueller, Muller, mühle, Straße, Strasse, Äpfel, Apfel, Zucker */
    static const char *german[] = {"M\xFCller", "Mueller", "Muller", "m\xFChle", "Stra\337e",
                                   "Strasse", "\xC4pfel", "Apfel", "Zucker"};
    /* åsna, ära, öl, zebra, vinter, winter, Ångström, Andersson */
    static const char *swedish[] = {"\xE5sna", "\xE4ra", "\xF6l", "zebra", "vinter", "winter",
                                    "\xC5ngstr\xF6m", "Andersson"};
    /* chico, cosa, llama, luz, ñandú, nube, Canal, cuchillo */
    static const char *spanish[] = {"chico", "cosa", "llama", "luz", "\361and\372", "nube",
                                    "Canal", "cuchillo"};
    printf("== Sorting: words in German, Swedish and Spanish, each variant\n");
    /* The word count must be taken here, where german is still an array; inside sort_words it is a
       pointer. */
    sort_words("de", german, sizeof german / sizeof *german);
    sort_words("sv", swedish, sizeof swedish / sizeof *swedish);
    sort_words("es", spanish, sizeof spanish / sizeof *spanish);
    printf("\n");
}

/* ---- Split point, highest character, normalisation ---------------------- */

static void text_services(void)
{
    IntlHandle *czech = open_language("cs"), *german = open_language("de");
    static const char word[] = "ochrana"; /* Czech: "ch" is one letter */
    /* Passed in as the length of the whole word, and replaced by the call with the place to split. */
    uint16_t length = (uint16_t)strlen(word);
    uint8_t highest = 0;
    uint16_t variant;
    char text[64];
    uint8_t unicode[64];
    IntlStatus status;

    printf("== Split point, highest character, normalisation\n");
    status = tuIntlSplitStr(czech, 1252, word, 2, &length);
    if (status != INTL_OK)
        fail("tuIntlSplitStr", status);
    printf("cs: splitting \"%s\" after 2 bytes (\"oc|hrana\") gives %u: \"%.*s|%s\"\n", word, (unsigned)length,
           (int)length, word, word + length);
    /* The first call left the split point in length, so the full 7 bytes must be set again. */
    length = (uint16_t)strlen(word);
    status = tuIntlSplitStr(czech, 1252, word, 3, &length);
    if (status != INTL_OK)
        fail("tuIntlSplitStr", status);
    printf("cs: after 3 bytes it stays %u: \"%.*s|%s\"\n", (unsigned)length, (int)length, word, word + length);

    for (variant = 0; variant < 4; ++variant) {
        status = tuIntlHighestChar(german, 1252, variant, &highest);
        if (status != INTL_OK)
            fail("tuIntlHighestChar", status);
        printf("de %u: the 1252 byte that sorts highest is 0x%02X \"", (unsigned)variant, highest);
        put_text(german, 1252, &highest, 1);
        printf("\"\n");
    }

    /* Normalisation overwrites its text, so the literal is copied to a writable array. The text is
       printed before the call for the same reason. */
    strcpy(text, "Cr\xE8me br\xFBl\xE9" "e \xE0 l'\xC9" "cole, \xC5" "ngstr\xF6m"); /* 1252 */
    printf("normalised 1252:   \"");
    put_text(german, 1252, text, (uint32_t)strlen(text));
    status = tuIntlNormalizeStr(german, 1252, text, (uint32_t)strlen(text));
    if (status != INTL_OK)
        fail("tuIntlNormalizeStr", status);
    printf("\" -> \"%s\"\n", text);

    /* "Ἀθῆναι, Đà Nẵng" in UTF-16 */
    {
        static const uint16_t greek[] = {0x1F08, 0x03B8, 0x1FC6, 0x03BD, 0x03B1, 0x03B9, ',', ' ',
                                         0x0110, 0x00E0, ' ', 'N', 0x1EB5, 'n', 'g'};
        uint32_t count = sizeof greek / sizeof *greek, i;
        /* Stores each unit low byte first, the order put_utf16 reads: 0x1F08 becomes 08 1F on any
           machine. */
        for (i = 0; i < count; ++i)
            unicode[2 * i] = (uint8_t)greek[i], unicode[2 * i + 1] = (uint8_t)(greek[i] >> 8);
        printf("normalised UTF-16: \"");
        put_utf16(unicode, 2 * count);
        /* The length here counts UTF-16 units, not bytes: 15 for this text, where put_utf16 and
           tuIntlTranslateStr take 30. */
        status = tuIntlNormalizeStr(german, CP_UNICODE, unicode, count);
        if (status != INTL_OK)
            fail("tuIntlNormalizeStr", status);
        printf("\" -> \"");
        put_utf16(unicode, 2 * count);
        printf("\"\n\n");
    }
    tuIntlTerminate(czech);
    tuIntlTerminate(german);
}

/* ---- Compressed Unicode ------------------------------------------------- */

static void compress_one(const char *name, const uint16_t *text, uint32_t count)
{
    uint8_t packed[512];
    uint16_t unpacked[256];
    /* Goes in as the room in packed and comes back as the compressed size. */
    uint32_t size = sizeof packed;
    IntlStatus status = tuIntlCompressUnicode(text, 2 * count, packed, &size);
    if (status != INTL_OK)
        fail("tuIntlCompressUnicode", status);
    /* No compressed size is passed; 256 is the room in unpacked, counted in units, so count must
       not exceed it. */
    status = tuIntlDecompressUnicode(packed, unpacked, 256);
    if (status != INTL_OK)
        fail("tuIntlDecompressUnicode", status);
    printf("%-9s %3u characters: %3u bytes as UTF-16, %3u compressed; unpacked %s, %u bytes by its count\n", name,
           (unsigned)count, (unsigned)(2 * count), (unsigned)size,
           memcmp(unpacked, text, 2 * count) == 0 ? "the same" : "DIFFERENT",
           (unsigned)tuIntlGetCompUnicodeNoOfBytes(packed));
}

static void compression(void)
{
    uint8_t unicode[256];
    uint16_t german[128];
    uint32_t n = (uint32_t)strlen(sentence1252), i;
    /* "Москва — столица России." and "東京は日本の首都です。" */
    static const uint16_t russian[] = {0x041C, 0x043E, 0x0441, 0x043A, 0x0432, 0x0430, ' ', 0x2014, ' ',
                                       0x0441, 0x0442, 0x043E, 0x043B, 0x0438, 0x0446, 0x0430, ' ', 0x0420,
                                       0x043E, 0x0441, 0x0441, 0x0438, 0x0438, '.'};
    static const uint16_t japanese[] = {0x6771, 0x4EAC, 0x306F, 0x65E5, 0x672C, 0x306E,
                                        0x9996, 0x90FD, 0x3067, 0x3059, 0x3002};
    /* Needed just to translate the German sentence; the compression calls take no handle. */
    IntlHandle *handle = open_language("en");
    IntlStatus status = tuIntlTranslateStr(handle, 1252, sentence1252, n, CP_UNICODE, unicode, 0, 0);
    if (status != INTL_OK)
        fail("1252 -> 1200", status);
    /* compress_one wants 16-bit values, so the translated byte pairs are joined, low byte first. */
    for (i = 0; i < n; ++i)
        german[i] = (uint16_t)(unicode[2 * i] | unicode[2 * i + 1] << 8);
    printf("== Compressed Unicode\n");
    compress_one("German", german, n);
    compress_one("Russian", russian, sizeof russian / sizeof *russian);
    compress_one("Japanese", japanese, sizeof japanese / sizeof *japanese);
    tuIntlTerminate(handle);
}

int main(int argc, char **argv)
{
    /* Must come before the sections, as each opens its own handles from directory. */
    if (argc > 1)
        directory = argv[1];
    translation();
    sorting();
    text_services();
    compression();
    return 0;
}
