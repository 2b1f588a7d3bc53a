// The shipped libtintl.so with the real libtfile.so, on a real table file.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tablefile.h"
#include "tintl.h"

namespace {

TEST(SharedLibrary, OpensARealTableFile)
{
    // mkdtemp writes the generated name over the X's in place, so the template must be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/tintl-product-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    tablefile::TableFile file;
    std::array<uint16_t, 256> direct{};
    // Each byte maps to the code point of the same value, which is enough for a valid conversion
    // table.
    for (int i = 0; i < 256; ++i)
        direct[i] = static_cast<uint16_t>(i);
    file.conv = {{1252, CP_UNICODE, tablefile::ToUnicodeTable(direct)}};
    ASSERT_TRUE(tablefile::SaveFile(dir + "/TUINTL.TB", tablefile::Write(file)));

    IntlHandle *handle = nullptr;
    ASSERT_EQ(tuIntlInit(dir.c_str(), 4, "en", &handle), INTL_OK);
    EXPECT_EQ(tuIntlUnloadTables(handle), INTL_OK);
    EXPECT_EQ(tuIntlTerminate(handle), INTL_OK);

    // A failed open reports errno on top of 0x1000, so ENOENT (2) gives 0x1002, and the handle
    // pointer must stay null.
    IntlHandle *none = nullptr;
    EXPECT_EQ(tuIntlInit((dir + "/missing").c_str(), 0, "en", &none), 0x1000u + ENOENT);
    EXPECT_EQ(none, nullptr);
    // rmdir removes only an empty directory, so the table file has to go first.
    std::remove((dir + "/TUINTL.TB").c_str());
    rmdir(dir.c_str());
}

// Only the public functions leave libtintl.so, and only the four file
// functions leave libtfile.so.
TEST(SharedLibrary, ExportsOnlyThePublicFunctions)
{
    // RTLD_NOW resolves undefined functions during dlopen, so an unmet dependency fails here and
    // not at a later call.
    void *tintl = dlopen(TINTL_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(tintl, nullptr) << dlerror();
    for (const char *name : {"tuIntlInit", "tuIntlTerminate", "tuIntlUnloadTables", "tuIntlTranslateStr",
                             "tuIntlStrCmp", "tuIntlSplitStr", "tuIntlHighestChar", "tuIntlNormalizeStr",
                             "tuIntlCompressUnicode", "tuIntlDecompressUnicode",
                             "tuIntlGetCompUnicodeNoOfBytes", "tuIntlSortKey", "tuIntlStrCmpLevels"})
        EXPECT_NE(dlsym(tintl, name), nullptr) << name;
    // C++ functions are looked up by their mangled names. dlsym also searches the library's
    // dependencies, so null means that none of them exports the name either.
    for (const char *name : {"_Z13FindConvTableP10IntlHandletttPtt", "_Z13IntlHeapAllocj", "IntlHeapAlloc",
                             "_Z12IntlHeapFreePv"})
        EXPECT_EQ(dlsym(tintl, name), nullptr) << name;
    dlclose(tintl);
}

} // namespace
