/*
 * Puts one text through the translation library's exports and gathers the statuses and outputs in
 * a transcript. ScriptFor draws up the code pages and page pairs, partly from the table file's own
 * directory, and RunScript works through them. The methods of Runner share one handle and one
 * transcript: each makes its call on guarded buffers, checks the status and appends what came
 * back. The order of calls therefore fixes the order of the transcript. RunScript ends by
 * repeating a few calls around an unload and comparing the two sets of answers.
 */
#include "script.h"

#include <algorithm>
#include <cstring>

#include "format/table_file.h"
#include "tfile.h"

namespace fuzz {

namespace {

// Lists the statuses that a damaged or incomplete table file may bring about. extra admits one
// more that the caller expects, and zero means there is none.
bool Allowed(IntlStatus status, IntlStatus extra)
{
    switch (status) {
    case INTL_OK:
    case INTL_ERR_NO_MEMORY:
    case INTL_ERR_NO_CONV_TABLE:
    case INTL_ERR_NO_SORT_TABLE:
    case INTL_ERR_SORT_TABLE_KIND:
    case TFILE_ERR_SHORT_READ:  // a table that lies beyond the file's end
        return true;
    default:
        return extra != 0 && status == extra;
    }
}

// Most bytes a translation may write: the documented output size.
size_t OutputLimit(CodePageId fromCp, CodePageId toCp, size_t n)
{
    // The order of the tests matters. Shift-JIS comes before Unicode because Unicode to Shift-JIS
    // is allowed 2 * n, not n / 2. For n = 10 the limit is 20 from 1252 to Unicode and 5 the other
    // way.
    if (fromCp == toCp || fromCp == CP_NONE || toCp == CP_NONE)
        return n;
    if (fromCp == CP_SJIS || toCp == CP_SJIS)
        return 2 * n;
    if (fromCp == CP_UNICODE)
        return n / 2;
    if (toCp == CP_UNICODE)
        return 2 * n;
    return n;
}

// RunScript fills the members by position. out is a reference, so the caller's transcript grows
// with each call and must outlive the runner.
struct Runner {
    IntlHandle *handle;
    Transcript &out;
    IntlStatus extra;

    void Record(IntlStatus status, const char *what)
    {
        Check(Allowed(status, extra), what);
        out.statuses.push_back(status);
    }
    void Output(const uint8_t *bytes, size_t n) { out.outputs.insert(out.outputs.end(), bytes, bytes + n); }

    // Translates the same text twice, into a buffer of its own and then over itself, and compares
    // the two where the output length is known.
    void Translate(CodePageId fromCp, CodePageId toCp, const Bytes &text)
    {
        const size_t n = text.size();
        const size_t limit = OutputLimit(fromCp, toCp, n);
        Guarded src(text.data(), n);
        src.Protect();
        // The fill gives bytes that the library leaves alone a fixed value. That lets Output
        // record the whole limit, even when a Shift-JIS result is shorter, and still get the same
        // transcript on each run.
        Guarded dst(limit, 0xCC);
        IntlStatus separate = tuIntlTranslateStr(handle, fromCp, src.data, static_cast<uint32_t>(n), toCp, dst.data, 0, 0);
        Record(separate, "translation status");
        const bool copy = fromCp == toCp || fromCp == CP_NONE || toCp == CP_NONE;
        if (separate == INTL_OK) {
            Output(dst.data, limit);
            if (copy && n)
                Check(std::memcmp(dst.data, text.data(), n) == 0, "a copy differs from its source");
        }

        // In place, the buffer has to hold the source and the longest output: ten bytes of 1252
        // need 20 for Unicode, while ten bytes of Unicode need 10 although only 5 come out.
        Guarded buffer(std::max(n, limit), 0xCC);
        if (n)
            std::memcpy(buffer.data, text.data(), n);
        IntlStatus inPlace = tuIntlTranslateStr(handle, fromCp, buffer.data, static_cast<uint32_t>(n), toCp, buffer.data, 0, 0);
        Record(inPlace, "in-place translation status");
        if (inPlace == INTL_OK)
            Output(buffer.data, buffer.size);
        // Outside Shift-JIS the output's length is fixed: in place it must
        // equal the translation into a buffer of its own.
        bool sjis = fromCp == CP_SJIS || toCp == CP_SJIS;
        // Either call can fail without the other, so the outputs are compared only when both
        // succeeded.
        if (separate == INTL_OK && inPlace == INTL_OK && !sjis && limit)
            Check(std::memcmp(buffer.data, dst.data, limit) == 0, "in place differs from a separate buffer");
    }

    void Compare(CodePageId cp, uint16_t flags, const Bytes &text, size_t cut)
    {
        // Clamped so that the right side cannot start past the end; a cut at or beyond the text's
        // size leaves it empty.
        cut = std::min(cut, text.size());
        Guarded left(text.data(), cut);
        Guarded right(text.data() + cut, text.size() - cut);
        left.Protect();
        right.Protect();
        // Not one of the three valid verdicts, so a call that reports success without storing a
        // result fails the range check below.
        int16_t result = 0x7777;
        IntlStatus status = tuIntlStrCmp(handle, cp, left.data, static_cast<uint32_t>(left.size), right.data,
                                         static_cast<uint32_t>(right.size), flags, &result);
        Record(status, "comparison status");
        if (status == INTL_OK) {
            Check(result == -1 || result == 0 || result == 1, "comparison verdict out of range");
            Output(reinterpret_cast<uint8_t *>(&result), sizeof result);
        }
    }

    void Split(CodePageId cp, const Bytes &text, uint16_t splitLen)
    {
        Guarded buffer(text.data(), text.size());
        buffer.Protect();
        // Only the low 16 bits are kept, so the text should be shorter than 65536 bytes.
        uint16_t length = static_cast<uint16_t>(text.size());
        IntlStatus status = tuIntlSplitStr(handle, cp, buffer.data, splitLen, &length);
        Record(status, "split status");
        // The split point may move back but not forward. For splitLen 7 the even part is 6, so
        // lengths from 4 to 7 pass. Lengths below 2 or beyond the text are not held to this.
        if (status == INTL_OK && splitLen >= 2 && splitLen <= text.size())
            Check(length <= splitLen && length + 2 >= (splitLen & ~1), "split point moved too far");
        Output(reinterpret_cast<uint8_t *>(&length), sizeof length);
    }

    void Highest(CodePageId cp, uint16_t flags)
    {
        // Differs from 255, so the check below can tell whether a failed call stored its answer or
        // left the byte alone.
        uint8_t highest = 0x11;
        IntlStatus status = tuIntlHighestChar(handle, cp, flags, &highest);
        Record(status, "highest character status");
        if (status != INTL_OK)
            Check(highest == 255, "failed highest-character search left no 255");
        Output(&highest, 1);
    }

    void Normalize(CodePageId cp, const Bytes &text)
    {
        // The export counts characters, which are two bytes each in Unicode. An odd last byte is
        // left out: 7 bytes give a count of 3 and a buffer of 6.
        uint32_t count = static_cast<uint32_t>(cp == CP_UNICODE ? text.size() / 2 : text.size());
        size_t bytes = cp == CP_UNICODE ? 2 * size_t(count) : count;
        Guarded buffer(text.data(), bytes);
        IntlStatus status = tuIntlNormalizeStr(handle, cp, buffer.data, count);
        Record(status, "normalisation status");
        if (status != INTL_OK)
            Check(bytes == 0 || std::memcmp(buffer.data, text.data(), bytes) == 0, "failed normalisation changed the text");
        Output(buffer.data, bytes);
    }
};

} // namespace

// Gathers the pairs the file lists first, in directory order, then those made from the code pages.
// probe in RunScript relies on this order, as it takes only the first four pairs.
Script ScriptFor(const uint8_t *file, size_t size, const Bytes &text)
{
    Script script;
    script.text = text;
    // These five are tried even when the file is too short for a header.
    script.codePages = {CP_NONE, CP_UNICODE, CP_SJIS, CP_SJIS_ALT, 1252};
    std::vector<CodePageId> listed;
    if (size >= TABLE_HEADER_SIZE) {
        const TableHeader header = ReadTableHeader(file);
        uint32_t count = ConvEntryCount(header.convDirSize);
        for (uint32_t i = 0; i < count && i < 8; ++i) {
            // Worked out in 64 bits, so an offset near 4 GB cannot wrap round to a small one and
            // pass the size test below.
            uint64_t at = uint64_t(header.convDirOffset) + CONV_ENTRY_SIZE * i;
            if (at + CONV_ENTRY_SIZE > size)
                break;
            const ConvEntryFields entry = ReadConvEntry(file + at);
            CodePageId fromCp = entry.fromCp, toCp = entry.toCp;
            script.pairs.push_back({fromCp, toCp});
            for (CodePageId cp : {fromCp, toCp})
                if (std::find(listed.begin(), listed.end(), cp) == listed.end())
                    listed.push_back(cp);
        }
    }
    for (CodePageId cp : listed)
        if (std::find(script.codePages.begin(), script.codePages.end(), cp) == script.codePages.end())
            script.codePages.push_back(cp);
    // Through Unicode both ways, and between neighbours.
    for (size_t i = 0; i < script.codePages.size(); ++i) {
        CodePageId cp = script.codePages[i];
        script.pairs.push_back({cp, CP_UNICODE});
        script.pairs.push_back({CP_UNICODE, cp});
        // The remainder joins the last page to the first, so with only the five standard pages
        // 1252 is paired with CP_NONE.
        script.pairs.push_back({cp, script.codePages[(i + 1) % script.codePages.size()]});
    }
    return script;
}

void RunScript(IntlHandle *handle, const Script &script, Transcript &out, IntlStatus extraStatus)
{
    Runner run{handle, out, extraStatus};
    const Bytes &text = script.text;

    // Without a handle every export says so and touches nothing.
    {
        Guarded buffer(text.data(), text.size());
        buffer.Protect();
        int16_t result = 0x7777;
        uint16_t length = 5;
        // Starts at 0 and must end at 255: the highest-character call stores that value even
        // without a handle, while result and length have to keep what they started with.
        uint8_t highest = 0;
        const uint32_t n = static_cast<uint32_t>(text.size());
        Check(tuIntlTranslateStr(nullptr, 1252, buffer.data, n, 1252, buffer.data, 0, 0) == INTL_ERR_BAD_HANDLE &&
                  tuIntlStrCmp(nullptr, 1252, buffer.data, n, buffer.data, n, 0, &result) == INTL_ERR_BAD_HANDLE &&
                  tuIntlSplitStr(nullptr, 1252, buffer.data, 3, &length) == INTL_ERR_BAD_HANDLE &&
                  tuIntlHighestChar(nullptr, 1252, 0, &highest) == INTL_ERR_BAD_HANDLE &&
                  tuIntlNormalizeStr(nullptr, 1252, buffer.data, n) == INTL_ERR_BAD_HANDLE &&
                  tuIntlUnloadTables(nullptr) == INTL_OK && tuIntlTerminate(nullptr) == INTL_ERR_BAD_HANDLE,
              "a call without a handle");
        Check(result == 0x7777 && length == 5 && highest == 255, "a call without a handle wrote");
    }
    const Bytes half(text.begin(), text.begin() + text.size() / 2);

    for (auto [fromCp, toCp] : script.pairs)
        run.Translate(fromCp, toCp, text);
    for (CodePageId cp : script.codePages) {
        // Odd flags move the cut one byte on: a text of 10 is cut at 5 for 0x0006 and at 6 for
        // 0x0013. UTF-16 sides thus get both even and odd lengths.
        for (uint16_t flags : {0x0000, 0x0001, 0x0006, 0x0013, 0x0022})
            run.Compare(cp, flags, text, text.size() / 2 + (flags & 1));
        run.Compare(cp, 0, half, half.size());  // against an empty text
        // Zero, lengths too short for a pair, the middle, the whole text and a length past its
        // end. The casts give the list a single type, which the loop needs.
        for (uint16_t splitLen : {uint16_t(0), uint16_t(1), uint16_t(3), static_cast<uint16_t>(text.size() / 2),
                                  static_cast<uint16_t>(text.size()), static_cast<uint16_t>(text.size() + 3)})
            run.Split(cp, text, splitLen);
        for (uint16_t variant = 0; variant < 4; ++variant)
            run.Highest(cp, variant);
        run.Normalize(cp, text);
    }
    // Tables read again after an unload give the same answers.
    auto probe = [&] {
        // Positions are kept as counts, not iterators, because the calls below append to both
        // vectors and may move them. The returned transcript is a copy of just the part this probe
        // added.
        size_t statuses = out.statuses.size(), outputs = out.outputs.size();
        for (size_t i = 0; i < script.pairs.size() && i < 4; ++i)
            run.Translate(script.pairs[i].first, script.pairs[i].second, half);
        for (CodePageId cp : script.codePages)
            run.Compare(cp, 1, text, 3);
        return Transcript{{out.statuses.begin() + statuses, out.statuses.end()},
                          {out.outputs.begin() + outputs, out.outputs.end()}};
    };
    Transcript before = probe();
    Check(tuIntlUnloadTables(handle) == INTL_OK, "unload");
    Transcript after = probe();
    // With an extra status allowed, a failure may strike one probe and not the other, so equal
    // answers are required only without one.
    if (extraStatus == 0)
        Check(before.statuses == after.statuses && before.outputs == after.outputs,
              "answers differ once the tables are read again");
}

} // namespace fuzz
