// The table file's checksum: CRC-32 over the file, its own field as zeros.
#include "checksum.h"

#include <array>
#include <cstring>

namespace tablefile {

namespace {

constexpr char kMark[8] = {'T', 'I', 'N', 'T', 'L', 'C', 'K', '1'};

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Crc(const std::vector<uint8_t> &file)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < file.size(); ++i) {
        uint8_t b = i >= kChecksumMarkAt && i < kChecksumEnd ? 0 : file[i];
        crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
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
    for (int i = 0; i < 4; ++i)
        file[kChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
}

ChecksumState VerifyChecksum(const std::vector<uint8_t> &file, uint32_t *stored, uint32_t *computed)
{
    if (!Marked(file))
        return ChecksumState::Absent;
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
    }
    return "";
}

} // namespace tablefile
