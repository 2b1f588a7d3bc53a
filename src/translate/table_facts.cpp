#include "translate/table_facts.h"

#include <cstring>

#include "format/table_file.h"
#include "translate/ascii.h"

bool MakeByteIndex(const uint8_t *table, uint32_t size, uint8_t *index)
{
    if (size < FROM_UNICODE_DIRECT_SIZE)
        return false;
    const uint8_t *pairs = table + FROM_UNICODE_DIRECT_SIZE;
    const uint32_t count = (size - FROM_UNICODE_DIRECT_SIZE) / 4;
    uint8_t *stage = index;
    uint8_t *blocks = index + 256;
    std::memset(stage, 0, 256);
    std::memset(blocks, QUESTION_MARK, 256);
    std::memcpy(blocks + 256, table, 256);
    stage[0] = 1;
    uint32_t used = 2;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t key = ReadU16(pairs + 4 * i);
        if (i != 0 && key <= ReadU16(pairs + 4 * (i - 1)))
            return false;
        if (key < FROM_UNICODE_DIRECT_SIZE)
            continue;  // the direct part answers these
        uint8_t &block = stage[key >> 8];
        if (block == 0) {
            if (used == BYTE_INDEX_BLOCKS)
                return false;
            block = static_cast<uint8_t>(used++);
            std::memset(blocks + 256u * block, QUESTION_MARK, 256);
        }
        blocks[256u * block + (key & 0xFF)] = pairs[4 * i + 2];  // the value's low byte
    }
    return true;
}

uint16_t LearnFacts(ConvDirEntry *entry)
{
    const uint32_t size = ConvResidentSize(*entry);
    uint16_t facts = FACTS_KNOWN;
    if (entry->fromCp == CP_UNICODE && entry->toCp != CP_SJIS) {
        if (size >= FROM_UNICODE_DIRECT_SIZE && AsciiToItself8(entry->table))
            facts |= FACTS_ASCII;
        if (MakeByteIndex(entry->table, size, entry->table + entry->size))
            facts |= FACTS_INDEXED;
    } else if (size >= TO_UNICODE_DIRECT_SIZE && AsciiToItself16(entry->table)) {
        facts |= FACTS_ASCII;  // a to-Unicode table, or 1200 to 932: u16 entries
    }
    entry->facts = facts;
    return facts;
}
