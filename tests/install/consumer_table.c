/* Writes a tiny table file by hand: a header, one conversion entry and an
 * empty sort directory. */
#include <stdio.h>
#include <string.h>

#include "consumer_table.h"

static void put32(unsigned char *p, unsigned long v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

int write_table_file(const char *path)
{
    unsigned char bytes[132 + 14 + 512];
    FILE *f;
    int i;
    memset(bytes, 0, sizeof bytes);
    bytes[0] = 3;                  /* version */
    put32(bytes + 4, 132);         /* conversion directory */
    put32(bytes + 8, 14);
    put32(bytes + 12, 146);        /* sort directory, empty */
    put32(bytes + 16, 0);
    put32(bytes + 148, 146);       /* entry: offset, size, 1252 -> 1200 */
    put32(bytes + 152, 512);
    bytes[156] = 1252 & 0xFF;
    bytes[157] = 1252 >> 8;
    bytes[158] = 1200 & 0xFF;
    bytes[159] = 1200 >> 8;
    for (i = 0; i < 256; ++i)
        bytes[146 + 2 * i] = (unsigned char)i;
    f = fopen(path, "wb");
    if (!f)
        return 0;
    if (fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes) {
        fclose(f);
        return 0;
    }
    return fclose(f) == 0;
}
