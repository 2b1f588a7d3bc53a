// The options that name a code page, and those of the commands that compare
// (a language, a variant, the comparison flags).
#include "text/text.h"

namespace cli {

bool CodePageOption(const std::string &value, uint32_t &cp)
{
    auto parsed = ParseCodePage(value);
    if (!parsed) {
        Error("unknown code page '%s'; 'tintl --list' shows the known ones", value.c_str());
        return false;
    }
    cp = *parsed;
    return true;
}

bool TextCodePageOption(const std::string &value, uint32_t &cp)
{
    if (!CodePageOption(value, cp))
        return false;
    if (cp == CP_SJIS_ALT) {
        // Its table is a pair list the library reads only on the way from
        // Shift-JIS to a single-byte page; as a text's page it would give
        // U+FFFD for every double-byte character.
        Error("%s (%u) is not a text's code page: the library reads Shift-JIS through it on the way to a "
              "single-byte page; Shift-JIS text is shift_jis (932)",
              CodePageLabel(cp).c_str(), static_cast<unsigned>(cp));
        return false;
    }
    return true;
}

// Options shared by the subcommands that compare: fills flags and language;
// false for an option that is not one of them.
bool CompareOption(const Option &o, uint16_t &flags, std::string &language, bool &ok)
{
    ok = true;
    if (Is(o, "language")) {
        auto parsed = ParseLanguage(o.value);
        if (!parsed) {
            Error("a language is two letters (de, en_US), not '%s'", o.value.c_str());
            ok = false;
        } else
            language = *parsed;
    } else if (Is(o, "variant")) {
        unsigned long n;
        ok = NumberOption(o.value, "the sort variant", 3, n);
        flags = static_cast<uint16_t>((flags & ~INTL_SORT_VARIANT_MASK) | n);
    } else if (Is(o, "fold-case"))
        flags |= INTL_CMP_FOLD_CASE;
    else if (Is(o, "ignore-left-tail"))
        flags |= INTL_CMP_IGNORE_LEFT_TAIL;
    else if (Is(o, "ignore-right-tail"))
        flags |= INTL_CMP_IGNORE_RIGHT_TAIL;
    else
        return false;
    return true;
}

} // namespace cli
