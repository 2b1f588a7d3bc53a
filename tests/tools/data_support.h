// Helpers for the tests that run the library on the default table file:
// finding the built file, opening it, and ICU and iconv as references.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "tablefile/check.h"
#include "tintl.h"

namespace data {

// The directory of the built default table file: <build>/tables, beside
// <build>/tests where this test program lies.
inline std::string TablesDirectory()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "tables";
    std::string exe(path, static_cast<size_t>(n));
    std::string dir = exe.substr(0, exe.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/tables";
}

inline tablefile::Bytes DefaultFile()
{
    tablefile::Bytes bytes;
    EXPECT_TRUE(tablefile::LoadFile(TablesDirectory() + "/TUINTL.TB", &bytes))
        << "no default table file in " << TablesDirectory();
    return bytes;
}

inline IntlHandle *Open(const char *language = "en")
{
    IntlHandle *handle = nullptr;
    IntlStatus status = tuIntlInit(TablesDirectory().c_str(), 0, language, &handle);
    EXPECT_EQ(status, INTL_OK) << TablesDirectory();
    return handle;
}

inline bool IsControl(unsigned v)
{
    return v < 0x20 || v == 0x7F;
}

inline uint16_t U16(const tablefile::Bytes &bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// ICU's converter, stopping at every unmapped sequence; with fallbacks, it
// also uses its one-way best fits from Unicode.
struct Icu {
    UConverter *converter = nullptr;
    explicit Icu(const char *name, bool fallbacks = false)
    {
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open(name, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFallback(converter, fallbacks);
    }
    Icu(const Icu &) = delete;
    Icu &operator=(const Icu &) = delete;
    ~Icu() { ucnv_close(converter); }
    // The one Unicode value of bytes, or -1.
    int Decode(const std::string &bytes)
    {
        UErrorCode status = U_ZERO_ERROR;
        UChar out[4];
        ucnv_reset(converter);
        int32_t n = ucnv_toUChars(converter, out, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        return U_SUCCESS(status) && n == 1 ? out[0] : -1;
    }
    std::string Encode(uint16_t u)
    {
        UErrorCode status = U_ZERO_ERROR;
        char out[8];
        UChar in = u;
        ucnv_reset(converter);
        int32_t n = ucnv_fromUChars(converter, out, 8, &in, 1, &status);
        return U_SUCCESS(status) && n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
    }
};

// glibc's iconv between a code page and UTF-16LE, one character at a time.
struct Iconv {
    iconv_t decoder = reinterpret_cast<iconv_t>(-1), encoder = reinterpret_cast<iconv_t>(-1);
    explicit Iconv(const char *name)
    {
        decoder = iconv_open("UTF-16LE", name);
        encoder = iconv_open(name, "UTF-16LE");
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    ~Iconv()
    {
        if (decoder != reinterpret_cast<iconv_t>(-1))
            iconv_close(decoder);
        if (encoder != reinterpret_cast<iconv_t>(-1))
            iconv_close(encoder);
    }
    bool Known() const { return decoder != reinterpret_cast<iconv_t>(-1); }
    static std::string Run(iconv_t cd, const std::string &in)
    {
        char out[16];
        char *ip = const_cast<char *>(in.data());
        char *op = out;
        size_t il = in.size(), ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
            return {};
        // Flush: the combining-aware code pages hold a character back.
        if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
            return {};
        return std::string(out, sizeof out - ol);
    }
    int Decode(const std::string &bytes)
    {
        std::string out = Run(decoder, bytes);
        return out.size() == 2 ? static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 : -1;
    }
    std::string Encode(uint16_t u)
    {
        const char in[2] = {static_cast<char>(u), static_cast<char>(u >> 8)};
        return Run(encoder, std::string(in, 2));
    }
};

} // namespace data
