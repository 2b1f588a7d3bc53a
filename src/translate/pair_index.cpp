/*
 * Reloads a table with spare room behind it, then tries to fill that room with lookup blocks; if
 * the pairs do not allow it, the table stays loaded and is searched.
 */
#include "translate/pair_index.h"

#include <cstring>

bool MakeSjisIndex(const uint8_t *table, uint32_t size, uint8_t *index, uint32_t room)
{
    const uint8_t *pairs = table + CONV_PART_SIZE;
    const uint32_t count = PairCount(size - CONV_PART_SIZE);
    // Undoes SjisIndexRoom's sum: 3 pairs give 256 + 512 * 5 = 2816 bytes, so 5 blocks.
    const uint32_t blockCount = (room - 256) / 512;
    uint8_t *stage = index;
    uint8_t *blocks = index + 256;
    std::memset(stage, 0, 256);
    for (uint32_t i = 0; i < 256; ++i)
        WriteU16(blocks + 2 * i, QUESTION_MARK);
    std::memcpy(blocks + 512, table, 512);
    stage[0] = 1;
    uint32_t used = 2;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *pair = pairs + 4 * i;
        const uint16_t key = ReadU16(pair);
        // Tested before low keys are skipped, so disorder among those rejects the list too.
        if (i != 0 && key <= ReadU16(pair - 4))
            return false;
        if (key < 256)
            continue;  // the direct part answers these
        uint8_t &block = stage[key >> 8];
        // Zero can mean "no block yet" because used starts at 2.
        if (block == 0) {
            if (used == blockCount)
                return false;
            block = static_cast<uint8_t>(used++);
            // Values without a pair under this high byte must still give a question mark.
            std::memcpy(blocks + 512u * block, blocks, 512);
        }
        std::memcpy(blocks + 512u * block + 2u * (key & 0xFFu), pair + 2, 2);
    }
    return true;
}

IntlStatus ReloadIndexedFull(IntlHandle *handle, uint16_t index)
{
    const uint32_t room = SjisIndexRoom(handle->convDir[index].size);
    IntlStatus status = ReloadConvTableFull(handle, index, room);
    if (status != INTL_OK)
        return status;
    ConvDirEntry &entry = handle->convDir[index];
    // With room 0 the build must not run: its block count would wrap.
    if (room != 0 && MakeSjisIndex(entry.table, entry.size, entry.table + entry.size, room))
        entry.indexed = 1;
    return INTL_OK;
}
