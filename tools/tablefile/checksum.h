// The table file's checksum, in header bytes the library never reads.
//
// tintl-mktables marks the files it writes: header bytes 36 to 43 hold
// "TINTLCK1", bytes 44 to 47 the CRC-32 (as zlib computes it, stored
// little-endian) of the whole file with those twelve bytes read as zeros.
// A file written elsewhere has all twelve bytes zero (they are reserved):
// it has no checksum and is not judged by it, unless the check is asked to
// require one.  Any other bytes there that are not the mark are a damaged
// mark, which fails the check as a bad checksum does: damage to the mark
// cannot switch the check off.  The library reads neither; only the tools'
// checks ("tintl-mktables check", "tintl tables check") verify it.
#pragma once

#include <cstdint>
#include <vector>

#include "format/table_file.h"

namespace tablefile {

// In the header's reserved bytes, right after the fields the library reads.
constexpr uint32_t kChecksumMarkAt = HEADER_USED_SIZE;
constexpr uint32_t kChecksumAt = kChecksumMarkAt + 8;
constexpr uint32_t kChecksumEnd = kChecksumAt + 4;
static_assert(kChecksumEnd <= TABLE_HEADER_SIZE, "the checksum lies in the header");

enum class ChecksumState { Absent, Good, Bad, MarkDamaged };

// Marks file (at least a header long) and stores its checksum.
void AddChecksum(std::vector<uint8_t> &file);

// What the file's checksum says; stored and computed are set when there
// is one.
ChecksumState VerifyChecksum(const std::vector<uint8_t> &file, uint32_t *stored, uint32_t *computed);

// "checksum 0x1234ABCD good", "no checksum", "checksum ... bad: ...".
const char *ChecksumWord(ChecksumState state);

// Whether the state fails a check; require: a file without a checksum too.
bool ChecksumFails(ChecksumState state, bool require);

} // namespace tablefile
