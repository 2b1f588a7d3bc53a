// The table file's checksum: CRC-32 over the file, its own field as zeros.
#include "checksum.h"

#include "format/packed_file.h"

#include <array>
#include <cstring>

namespace tablefile {

namespace {

// Seals a table file with a CRC-32 kept in its own header, and later judges the file by it.
// AddChecksum writes the mark and then the sum; Crc feeds zeros in place of both, so
// VerifyChecksum computes the same number from the finished file. VerifyChecksum looks for the
// mark before it trusts the stored value, and ChecksumFails turns the resulting state into a
// verdict.
constexpr char kMark[8] = {'T', 'I', 'N', 'T', 'L', 'C', 'K', '1'};

uint32_t Crc(const std::vector<uint8_t> &file)
{
    static constexpr uint8_t kZeros[kChecksumEnd - kChecksumMarkAt] = {};
    if (file.size() < kChecksumEnd)
        return Crc32Update(0, file.data(), file.size());
    // One running CRC goes through three pieces: bytes 0 to 35, twelve zeros, then byte 48 to the
    // end. The file needs neither copying nor changing.
    uint32_t crc = Crc32Update(0, file.data(), kChecksumMarkAt);
    crc = Crc32Update(crc, kZeros, sizeof kZeros);
    return Crc32Update(crc, file.data() + kChecksumEnd, file.size() - kChecksumEnd);
}

bool Marked(const std::vector<uint8_t> &file)
{
    return file.size() >= TABLE_HEADER_SIZE && std::memcmp(file.data() + kChecksumMarkAt, kMark, sizeof kMark) == 0;
}

} // namespace

void AddChecksum(std::vector<uint8_t> &file)
{
    if (file.size() < TABLE_HEADER_SIZE)
        return;
    std::memcpy(file.data() + kChecksumMarkAt, kMark, sizeof kMark);
    uint32_t crc = Crc(file);
    // Lowest byte first on any host: 0x1234ABCD is stored as CD AB 34 12.
    for (int i = 0; i < 4; ++i)
        file[kChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
}

ChecksumState VerifyChecksum(const std::vector<uint8_t> &file, uint32_t *stored, uint32_t *computed)
{
    if (!Marked(file)) {
        if (file.size() < TABLE_HEADER_SIZE)
            return ChecksumState::Absent;
        // One nonzero byte is enough, so a sum left under a zeroed mark counts as damage too.
        for (uint32_t i = kChecksumMarkAt; i < kChecksumEnd; ++i)
            if (file[i] != 0)
                return ChecksumState::MarkDamaged;
        return ChecksumState::Absent;
    }
    *stored = 0;
    for (int i = 0; i < 4; ++i)
        *stored |= static_cast<uint32_t>(file[kChecksumAt + i]) << (8 * i);
    *computed = Crc(file);
    return *stored == *computed ? ChecksumState::Good : ChecksumState::Bad;
}

const char *ChecksumWord(ChecksumState state)
{
    switch (state) {
    case ChecksumState::Absent: return "no checksum";
    case ChecksumState::Good: return "checksum good";
    case ChecksumState::Bad: return "checksum bad: the file was changed after it was written";
    case ChecksumState::MarkDamaged:
        return "checksum mark damaged: header bytes 36 to 47 are neither a checksum's mark nor zeros (as in a file "
               "written elsewhere)";
    }
    return "";
}

bool ChecksumFails(ChecksumState state, bool require)
{
    return state == ChecksumState::Bad || state == ChecksumState::MarkDamaged ||
           (require && state == ChecksumState::Absent);
}

} // namespace tablefile
