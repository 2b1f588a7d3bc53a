/*
 * TINTLW32.dll (or TINTLW64.dll in a 64-bit build; TINTL_DLL and TFILE_DLL
 * name them) as an application that knows only its documented interface
 * meets it: loaded with LoadLibraryA, every export found by its undecorated
 * name with GetProcAddress and called through a __stdcall pointer (the
 * one calling convention on x64).
 *
 *   loadlibrary <directory holding the TUINTL.TB of make_tables> [<DLL path>]
 *
 * By name, the DLL is found beside the program.  Given a path, the program
 * may lie elsewhere: it loads the DLL with LOAD_WITH_ALTERED_SEARCH_PATH so
 * that the file layer's DLL, which it imports, is looked for beside it.
 *
 * Each call is checked to leave the stack pointer where it was (the 32-bit
 * DLL pops its own arguments), and to give the status and result that its
 * arguments call for: null handles, a missing file, and calls on the table
 * file, which show that every argument arrived in its place.  Exit status 0
 * when everything holds.
 */
#include <windows.h>
#include <winver.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tintl.h"

typedef IntlStatus(__stdcall *InitFn)(const char *, uint16_t, const char *, IntlHandle **);
typedef IntlStatus(__stdcall *HandleFn)(IntlHandle *);
typedef IntlStatus(__stdcall *TranslateFn)(IntlHandle *, CodePageId, const void *, uint32_t, CodePageId,
                                           void *, uint32_t, uint32_t);
typedef IntlStatus(__stdcall *StrCmpFn)(IntlHandle *, CodePageId, const void *, uint32_t, const void *,
                                        uint32_t, uint16_t, int16_t *);
typedef IntlStatus(__stdcall *SplitFn)(IntlHandle *, CodePageId, const void *, uint16_t, uint16_t *);
typedef IntlStatus(__stdcall *HighestFn)(IntlHandle *, CodePageId, uint16_t, uint8_t *);
typedef IntlStatus(__stdcall *NormalizeFn)(IntlHandle *, CodePageId, void *, uint32_t);
typedef IntlStatus(__stdcall *CompressFn)(const uint16_t *, uint32_t, uint8_t *, uint32_t *);
typedef IntlStatus(__stdcall *DecompressFn)(const uint8_t *, uint16_t *, uint32_t);
typedef uint32_t(__stdcall *CompBytesFn)(const uint8_t *);
typedef IntlStatus(__stdcall *SortKeyFn)(IntlHandle *, CodePageId, const void *, uint32_t, uint16_t, uint8_t *,
                                         uint32_t, uint32_t *);

static int failures;

static void Fail(const char *what, const char *detail, unsigned long value)
{
    printf("FAIL %s: %s (0x%lX)\n", what, detail, value);
    ++failures;
}

/* Runs one call and checks that the stack pointer is the same afterwards:
 * a callee that pops too few or too many argument bytes moves it. */
#if defined(__x86_64__)
#define READ_SP "movq %%rsp, %0"
#else
#define READ_SP "movl %%esp, %0"
#endif
#define CALL(what, call)                                                        \
    do {                                                                        \
        uintptr_t before_, after_;                                              \
        __asm__ __volatile__(READ_SP : "=r"(before_) : : "memory");             \
        call;                                                                   \
        __asm__ __volatile__(READ_SP : "=r"(after_) : : "memory");              \
        if (before_ != after_)                                                  \
            Fail(what, "stack pointer moved", (unsigned long)(after_ - before_)); \
    } while (0)

/* An export as a pointer of no particular type: each caller converts it to
 * its own (FARPROC's return type differs from the exports' on x64). */
typedef void (*AnyFn)(void);

static AnyFn Find(HMODULE module, const char *name)
{
    FARPROC proc = GetProcAddress(module, name);
    if (proc == NULL)
        Fail(name, "no export by this name", GetLastError());
    return (AnyFn)proc;
}

static void Expect(const char *what, int ok)
{
    if (!ok)
        Fail(what, "wrong result", 0);
}

static void ExpectStatus(const char *what, IntlStatus got, IntlStatus want)
{
    if (got != want)
        Fail(what, "wrong status", got);
}

static void CheckVersionResource(const char *dll, const char *name)
{
    char path[MAX_PATH];
    HMODULE module = GetModuleHandleA(dll);
    if (module == NULL || GetModuleFileNameA(module, path, sizeof path) == 0) {
        Fail(dll, "module not found", GetLastError());
        return;
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    static char info[8192];
    if (size == 0 || size > sizeof info || !GetFileVersionInfoA(path, 0, sizeof info, info)) {
        Fail(dll, "no version resource", GetLastError());
        return;
    }
    char *value = NULL;
    UINT length = 0;
    if (!VerQueryValueA(info, "\\StringFileInfo\\040904B0\\OriginalFilename", (void **)&value, &length) ||
        strcmp(value, name) != 0)
        Fail(dll, "version resource lacks its file name", 0);
    if (!VerQueryValueA(info, "\\StringFileInfo\\040904B0\\ProductName", (void **)&value, &length) ||
        strcmp(value, "tintl") != 0)
        Fail(dll, "version resource lacks the product name", 0);
    /* The version of the header this program was compiled with. */
    static const char *const strings[] = {"\\StringFileInfo\\040904B0\\FileVersion",
                                          "\\StringFileInfo\\040904B0\\ProductVersion"};
    for (size_t i = 0; i < sizeof strings / sizeof *strings; ++i)
        if (!VerQueryValueA(info, strings[i], (void **)&value, &length) || strcmp(value, TINTL_VERSION_STRING) != 0)
            Fail(dll, "version resource: not " TINTL_VERSION_STRING, 0);
    VS_FIXEDFILEINFO *fixed = NULL;
    const DWORD ms = MAKELONG(TINTL_VERSION_MINOR, TINTL_VERSION_MAJOR), ls = MAKELONG(0, TINTL_VERSION_PATCH);
    if (!VerQueryValueA(info, "\\", (void **)&fixed, &length) || fixed->dwFileVersionMS != ms ||
        fixed->dwFileVersionLS != ls || fixed->dwProductVersionMS != ms || fixed->dwProductVersionLS != ls)
        Fail(dll, "version resource: numbers not " TINTL_VERSION_STRING, 0);
}

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        printf("usage: loadlibrary <table directory> [<DLL path>]\n");
        return 2;
    }
    const char *directory = argv[1];

    HMODULE tintl;
    if (argc == 3) {
        /* The altered search needs a full path. */
        char path[MAX_PATH];
        DWORD length = GetFullPathNameA(argv[2], sizeof path, path, NULL);
        if (length == 0 || length >= sizeof path) {
            printf("FAIL GetFullPathNameA(%s): error %lu\n", argv[2], GetLastError());
            return 1;
        }
        tintl = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (tintl == NULL) {
            printf("FAIL LoadLibraryExA(%s): error %lu\n", path, GetLastError());
            return 1;
        }
    } else {
        tintl = LoadLibraryA(TINTL_DLL);
        if (tintl == NULL) {
            printf("FAIL LoadLibraryA(" TINTL_DLL "): error %lu\n", GetLastError());
            return 1;
        }
    }
    InitFn init = (InitFn)Find(tintl, "tuIntlInit");
    HandleFn terminate = (HandleFn)Find(tintl, "tuIntlTerminate");
    HandleFn unload = (HandleFn)Find(tintl, "tuIntlUnloadTables");
    TranslateFn translate = (TranslateFn)Find(tintl, "tuIntlTranslateStr");
    StrCmpFn strcmpFn = (StrCmpFn)Find(tintl, "tuIntlStrCmp");
    SplitFn split = (SplitFn)Find(tintl, "tuIntlSplitStr");
    HighestFn highestFn = (HighestFn)Find(tintl, "tuIntlHighestChar");
    NormalizeFn normalize = (NormalizeFn)Find(tintl, "tuIntlNormalizeStr");
    CompressFn compress = (CompressFn)Find(tintl, "tuIntlCompressUnicode");
    DecompressFn decompress = (DecompressFn)Find(tintl, "tuIntlDecompressUnicode");
    CompBytesFn compBytes = (CompBytesFn)Find(tintl, "tuIntlGetCompUnicodeNoOfBytes");
    SortKeyFn sortKey = (SortKeyFn)Find(tintl, "tuIntlSortKey");
    StrCmpFn levels = (StrCmpFn)Find(tintl, "tuIntlStrCmpLevels");
    if (failures)
        return 1;
    /* Only the undecorated names exist. */
    const char *decorated[] = {"_tuIntlInit@16", "tuIntlInit@16", "_tuIntlInit"};
    for (size_t i = 0; i < sizeof decorated / sizeof *decorated; ++i)
        if (GetProcAddress(tintl, decorated[i]) != NULL)
            Fail(decorated[i], "decorated name exported", 0);

    /* The file layer came with it, and has its four functions. */
    HMODULE tfile = GetModuleHandleA(TFILE_DLL);
    if (tfile == NULL)
        Fail(TFILE_DLL, "not loaded with " TINTL_DLL, GetLastError());
    else {
        Find(tfile, "tFileOpen");
        Find(tfile, "tFileRead");
        Find(tfile, "tFileSeek");
        Find(tfile, "tFileClose");
    }
    CheckVersionResource(TINTL_DLL, TINTL_DLL);
    CheckVersionResource(TFILE_DLL, TFILE_DLL);

    IntlStatus status;
    int16_t verdict = 7;
    uint16_t length = 7;
    uint8_t highest = 7;
    char text[8] = "abc";

    /* Outcomes fixed without any table. */
    CALL("tuIntlTerminate(null)", status = terminate(NULL));
    ExpectStatus("tuIntlTerminate(null)", status, INTL_ERR_BAD_HANDLE);
    CALL("tuIntlUnloadTables(null)", status = unload(NULL));
    ExpectStatus("tuIntlUnloadTables(null)", status, INTL_OK);
    CALL("tuIntlTranslateStr(null)", status = translate(NULL, 1252, "a", 1, CP_UNICODE, text, 0, 0));
    ExpectStatus("tuIntlTranslateStr(null)", status, INTL_ERR_BAD_HANDLE);
    CALL("tuIntlStrCmp(null)", status = strcmpFn(NULL, 1252, "a", 1, "b", 1, 0, &verdict));
    ExpectStatus("tuIntlStrCmp(null)", status, INTL_ERR_BAD_HANDLE);
    {
        uint8_t key[4];
        uint32_t keyLength = 7;
        CALL("tuIntlSortKey(null)", status = sortKey(NULL, 1252, "a", 1, 0, key, 4, &keyLength));
        ExpectStatus("tuIntlSortKey(null)", status, INTL_ERR_BAD_HANDLE);
        CALL("tuIntlStrCmpLevels(null)", status = levels(NULL, 1252, "a", 1, "b", 1, 0, &verdict));
        ExpectStatus("tuIntlStrCmpLevels(null)", status, INTL_ERR_BAD_HANDLE);
    }
    CALL("tuIntlSplitStr(null)", status = split(NULL, 1252, "ab", 1, &length));
    ExpectStatus("tuIntlSplitStr(null)", status, INTL_ERR_BAD_HANDLE);
    CALL("tuIntlHighestChar(null)", status = highestFn(NULL, 1252, 0, &highest));
    ExpectStatus("tuIntlHighestChar(null)", status, INTL_ERR_BAD_HANDLE);
    CALL("tuIntlNormalizeStr(null)", status = normalize(NULL, 1252, text, 3));
    ExpectStatus("tuIntlNormalizeStr(null)", status, INTL_ERR_BAD_HANDLE);

    IntlHandle *handle = (IntlHandle *)(uintptr_t)0x5A5A;
    CALL("tuIntlInit(missing)", status = init("no-such-directory", 4, "en", &handle));
    ExpectStatus("tuIntlInit(missing)", status, 0x1000 + ERROR_PATH_NOT_FOUND);
    Expect("tuIntlInit(missing) leaves the handle", handle == (IntlHandle *)(uintptr_t)0x5A5A);

    /* The table file of make_tables. */
    handle = NULL;
    CALL("tuIntlInit", status = init(directory, 2, "EN", &handle));
    ExpectStatus("tuIntlInit", status, INTL_OK);
    if (status != INTL_OK || handle == NULL) {
        printf("%d failure(s)\n", failures);
        return 1;
    }

    /* Latin-1 to Unicode and back; U+20AC comes back through the fallback. */
    {
        unsigned char wide[16];
        memset(wide, 0xEE, sizeof wide);
        CALL("tuIntlTranslateStr", status = translate(handle, 1252, "A\xE9z", 3, CP_UNICODE, wide, 0, 0));
        static const unsigned char want[] = {'A', 0, 0xE9, 0, 'z', 0};
        ExpectStatus("tuIntlTranslateStr 1252 to 1200", status, INTL_OK);
        Expect("tuIntlTranslateStr 1252 to 1200", memcmp(wide, want, sizeof want) == 0 && wide[6] == 0xEE);

        static const unsigned char euro[] = {'x', 0, 0xAC, 0x20, 0xE9, 0};
        char narrow[8];
        memset(narrow, 0x55, sizeof narrow);
        CALL("tuIntlTranslateStr", status = translate(handle, CP_UNICODE, euro, 6, 1252, narrow, 0, 0));
        ExpectStatus("tuIntlTranslateStr 1200 to 1252", status, INTL_OK);
        Expect("tuIntlTranslateStr 1200 to 1252", memcmp(narrow, "xE\xE9\x55", 4) == 0);
    }

    /* Comparison by weight: U+00E9 weighs more than z. */
    static const struct {
        const char *left, *right;
        int16_t verdict;
    } comparisons[] = {{"abc", "abd", -1}, {"\xE9", "z", 1}, {"abc", "abc", 0}, {"ab", "abc", -1}};
    for (size_t i = 0; i < sizeof comparisons / sizeof *comparisons; ++i) {
        verdict = 7;
        CALL("tuIntlStrCmp", status = strcmpFn(handle, 1252, comparisons[i].left, strlen(comparisons[i].left),
                                               comparisons[i].right, strlen(comparisons[i].right), 0, &verdict));
        ExpectStatus("tuIntlStrCmp", status, INTL_OK);
        if (verdict != comparisons[i].verdict)
            Fail("tuIntlStrCmp", comparisons[i].left, (unsigned long)(uint16_t)verdict);
    }

    /* The multi-level order, and keys in its order: both comparisons
       above, from keys and from the export. */
    for (size_t i = 0; i < sizeof comparisons / sizeof *comparisons; ++i) {
        uint8_t left[32], right[32];
        uint32_t leftLength = 0, rightLength = 0;
        CALL("tuIntlSortKey", status = sortKey(handle, 1252, comparisons[i].left, strlen(comparisons[i].left),
                                               INTL_SORT_LEVELS, left, sizeof left, &leftLength));
        ExpectStatus("tuIntlSortKey", status, INTL_OK);
        CALL("tuIntlSortKey", status = sortKey(handle, 1252, comparisons[i].right, strlen(comparisons[i].right),
                                               INTL_SORT_LEVELS, right, sizeof right, &rightLength));
        ExpectStatus("tuIntlSortKey", status, INTL_OK);
        int order = memcmp(left, right, leftLength < rightLength ? leftLength : rightLength);
        if (order == 0)
            order = leftLength < rightLength ? -1 : leftLength > rightLength;
        if ((order > 0) - (order < 0) != comparisons[i].verdict)
            Fail("tuIntlSortKey order", comparisons[i].left, (unsigned long)leftLength);
        verdict = 7;
        CALL("tuIntlStrCmpLevels", status = levels(handle, 1252, comparisons[i].left, strlen(comparisons[i].left),
                                                   comparisons[i].right, strlen(comparisons[i].right), 0, &verdict));
        ExpectStatus("tuIntlStrCmpLevels", status, INTL_OK);
        if (verdict != comparisons[i].verdict)
            Fail("tuIntlStrCmpLevels", comparisons[i].left, (unsigned long)(uint16_t)verdict);
        /* A buffer too small reports the length. */
        uint32_t needed = 0;
        CALL("tuIntlSortKey", status = sortKey(handle, 1252, comparisons[i].left, strlen(comparisons[i].left),
                                               INTL_SORT_LEVELS, left, 1, &needed));
        ExpectStatus("tuIntlSortKey into 1 byte", status, INTL_ERR_BUFFER_TOO_SMALL);
        Expect("tuIntlSortKey length needed", needed == leftLength);
    }

    /* No contractions: the split point stays. */
    length = 7;
    CALL("tuIntlSplitStr", status = split(handle, 1252, "abcd", 2, &length));
    ExpectStatus("tuIntlSplitStr", status, INTL_OK);
    Expect("tuIntlSplitStr", length == 2);

    highest = 7;
    CALL("tuIntlHighestChar", status = highestFn(handle, 1252, 0, &highest));
    ExpectStatus("tuIntlHighestChar", status, INTL_OK);
    Expect("tuIntlHighestChar", highest == 0xE9);

    memcpy(text, "ab\xE9", 4);
    CALL("tuIntlNormalizeStr", status = normalize(handle, 1252, text, 3));
    ExpectStatus("tuIntlNormalizeStr", status, INTL_OK);
    Expect("tuIntlNormalizeStr", memcmp(text, "AB\xE9", 4) == 0);

    CALL("tuIntlUnloadTables", status = unload(handle));
    ExpectStatus("tuIntlUnloadTables", status, INTL_OK);
    /* Tables are read again after the unload. */
    verdict = 7;
    CALL("tuIntlStrCmp", status = strcmpFn(handle, 1252, "b", 1, "a", 1, 0, &verdict));
    Expect("tuIntlStrCmp after tuIntlUnloadTables", status == INTL_OK && verdict == 1);
    CALL("tuIntlTerminate", status = terminate(handle));
    ExpectStatus("tuIntlTerminate", status, INTL_OK);

    /* Compressed Unicode, without a handle: a round trip. */
    {
        static const uint16_t source[] = {'T', 'e', 'x', 't', 0x00E9, 0x4E2D, 0x0041};
        uint8_t packed[64];
        memset(packed, 0, sizeof packed);
        uint32_t size = sizeof packed;
        CALL("tuIntlCompressUnicode", status = compress(source, sizeof source, packed, &size));
        ExpectStatus("tuIntlCompressUnicode", status, INTL_OK);
        Expect("tuIntlCompressUnicode size", size > 0 && size < sizeof packed);
        uint32_t bytes = 0;
        CALL("tuIntlGetCompUnicodeNoOfBytes", bytes = compBytes(packed));
        Expect("tuIntlGetCompUnicodeNoOfBytes", bytes == sizeof source);
        uint16_t unpacked[16];
        memset(unpacked, 0, sizeof unpacked);
        CALL("tuIntlDecompressUnicode", status = decompress(packed, unpacked, sizeof unpacked / sizeof *unpacked));
        ExpectStatus("tuIntlDecompressUnicode", status, INTL_OK);
        Expect("tuIntlDecompressUnicode", memcmp(unpacked, source, sizeof source) == 0);
        /* Buffers too small for the text. */
        uint32_t small = 1;
        CALL("tuIntlCompressUnicode", status = compress(source, sizeof source, packed, &small));
        ExpectStatus("tuIntlCompressUnicode into 1 byte", status, INTL_ERR_BUFFER_TOO_SMALL);
        CALL("tuIntlDecompressUnicode", status = decompress(packed, unpacked, 6));
        ExpectStatus("tuIntlDecompressUnicode into 6 characters", status, INTL_ERR_BUFFER_TOO_SMALL);
    }

    if (!FreeLibrary(tintl))
        Fail("FreeLibrary", "failed", GetLastError());
    if (failures) {
        printf("%d failure(s)\n", failures);
        return 1;
    }
    printf("all thirteen exports called and answered as expected\n");
    return 0;
}
