/*
 * Works out what lets translation skip slower lookups in a resident table, and keeps it in the
 * directory entry's fact bits and in the room past the table's bytes. LearnFacts comes first: it
 * sets the ASCII bit and, through MakeByteIndex, builds the index. BytesMap relies on those bits,
 * so both entries must have their facts learned before it is called. Its 256-byte map sits behind
 * the index, whose block count fixes the place.
 */
#include "translate/table_facts.h"

#include <cstring>

#include "format/table_file.h"
#include "translate/ascii.h"
#include "translate/lookup.h"

uint32_t MakeByteIndex(const uint8_t *table, uint32_t size, uint8_t *index)
{
    if (size < FROM_UNICODE_DIRECT_SIZE)
        return 0;
    const uint8_t *pairs = table + FROM_UNICODE_DIRECT_SIZE;
    const uint32_t count = (size - FROM_UNICODE_DIRECT_SIZE) / 4;
    uint8_t *stage = index;
    uint8_t *blocks = index + 256;
    std::memset(stage, 0, 256);
    std::memset(blocks, QUESTION_MARK, 256);
    std::memcpy(blocks + 256, table, 256);
    // Stage value 0 also means "no block yet", so high byte 0 gets block 1 up front and new blocks
    // start at 2.
    stage[0] = 1;
    uint32_t used = 2;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t key = ReadU16(pairs + 4 * i);
        // Tested ahead of the skip below, so one unsorted or repeated key anywhere rejects the
        // list; the partly built index goes unread, as FACTS_INDEXED stays unset.
        if (i != 0 && key <= ReadU16(pairs + 4 * (i - 1)))
            return 0;
        if (key < FROM_UNICODE_DIRECT_SIZE)
            continue;  // the direct part answers these
        uint8_t &block = stage[key >> 8];
        if (block == 0) {
            if (used == BYTE_INDEX_BLOCKS)
                return 0;
            block = static_cast<uint8_t>(used++);
            std::memset(blocks + 256u * block, QUESTION_MARK, 256);
        }
        // If 0x20 is the first high byte to get a block, key 0x20AC lands at 2 * 256 + 0xAC = 684.
        blocks[256u * block + (key & 0xFF)] = pairs[4 * i + 2];  // the value's low byte
    }
    return used;
}

uint16_t LearnFacts(ConvDirEntry *entry)
{
    const uint32_t size = ConvResidentSize(*entry);
    uint16_t facts = FACTS_KNOWN;
    if (entry->fromCp == CP_UNICODE && entry->toCp != CP_SJIS) {
        if (size >= FROM_UNICODE_DIRECT_SIZE && AsciiToItself8(entry->table))
            facts |= FACTS_ASCII;
        const uint32_t blocks = MakeByteIndex(entry->table, size, entry->table + entry->size);
        if (blocks != 0)
            facts |= static_cast<uint16_t>(FACTS_INDEXED | blocks << FACTS_BLOCKS_SHIFT);
    } else if (size >= TO_UNICODE_DIRECT_SIZE && AsciiToItself16(entry->table)) {
        facts |= FACTS_ASCII;  // a to-Unicode table, or 1200 to 932: u16 entries
    }
    // FACTS_KNOWN keeps this nonzero even when nothing else was found, so FactsOf does not learn
    // again.
    entry->facts = facts;
    return facts;
}

namespace {

// Where the map lies past entry's index, or null when it does not fit.
uint8_t *MapRoom(const ConvDirEntry &entry)
{
    // With 3 blocks the map starts at 256 + 768 = 1024.
    const uint32_t at = 256 + 256 * static_cast<uint32_t>(entry.facts >> FACTS_BLOCKS_SHIFT);
    if ((entry.facts & FACTS_INDEXED) == 0 || at + BYTE_MAP_ROOM > BYTE_TARGET_ROOM)
        return nullptr;
    return entry.table + entry.size + at;
}

} // namespace

const uint8_t *BytesMap(IntlHandle *handle, uint16_t fromIndex, ConvDirEntry *to)
{
    ConvDirEntry *from = &handle->convDir[fromIndex];
    uint8_t *map = MapRoom(*to);
    // FACTS_ASCII also implies that the source's direct part is whole, which the 256 lookups below
    // need.
    if ((from->facts & FACTS_ASCII) == 0 || map == nullptr)
        return nullptr;
    uint8_t *noted = map + 256;
    const bool same = (to->facts & FACTS_SOURCE) != 0 && ReadU16(noted) == fromIndex;
    if (same && (to->facts & FACTS_MAP) != 0 && (from->facts & FACTS_MAPPED) != 0)
        return map;
    if (!same) {
        noted[0] = static_cast<uint8_t>(fromIndex);
        noted[1] = static_cast<uint8_t>(fromIndex >> 8);
        to->facts = static_cast<uint16_t>((to->facts & ~FACTS_MAP) | FACTS_SOURCE);
        return nullptr;
    }
    if ((from->facts & FACTS_MAPPED) == 0) {
        // The source was read again since any map of it was worked out.
        for (uint16_t i = 0; i < handle->convCount; ++i) {
            // The loop reaches the target itself too; its bit is set again once its map is
            // rebuilt.
            ConvDirEntry &other = handle->convDir[i];
            const uint8_t *room = other.table != nullptr && other.fromCp == CP_UNICODE ? MapRoom(other) : nullptr;
            if (room != nullptr && (other.facts & FACTS_MAP) != 0 && ReadU16(room + 256) == fromIndex)
                other.facts = static_cast<uint16_t>(other.facts & ~FACTS_MAP);
        }
        from->facts = static_cast<uint16_t>(from->facts | FACTS_MAPPED);
    }
    const uint8_t *index = to->table + to->size;
    for (uint32_t b = 0; b < 256; ++b)
        map[b] = IndexedByte(index, ByteToUnicode(from->table, static_cast<uint8_t>(b)));
    to->facts = static_cast<uint16_t>(to->facts | FACTS_MAP);
    return map;
}
