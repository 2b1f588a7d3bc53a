/* An application that puts its own file layer in front of libtfile: the
 * library must open, read the 132-byte header at once, then make one seek
 * and one read per directory. */
#include <stdio.h>
#include <string.h>

#include <tintl.h>
#include <tfile.h>

#include "consumer_table.h"

/* Replaces the file functions of libtfile with ones built on stdio, which add their calls and
   numbers to a text log. The main function writes a table file, opens and closes a handle on it,
   and compares the log with the expected text, so a changed order, size or offset fails the run. */
static FILE *files[8];
static char log_text[512];

static void note(const char *what, unsigned long n)
{
    char item[32];
    snprintf(item, sizeof item, "%s%lu ", what, n);
    strncat(log_text, item, sizeof log_text - strlen(log_text) - 1);
}

uint32_t tFileOpen(const char *path, uint16_t mode, uint32_t *file)
{
    char local[512];
    size_t i;
    /* The library joins directory and file name with a backslash, so "/tmp/x\TUINTL.TB" has to
       become "/tmp/x/TUINTL.TB" before fopen can find it. */
    for (i = 0; path[i] && i + 1 < sizeof local; ++i)
        local[i] = path[i] == '\\' ? '/' : path[i];
    local[i] = 0;
    files[1] = fopen(local, "rb");
    if (!files[1])
        return 0x1002;
    *file = 1;
    note("open", mode);
    return 0;
}

uint32_t tFileRead(uint32_t file, void *buffer, uint32_t count, uint32_t *got)
{
    size_t n = fread(buffer, 1, count, files[file]);
    if (got)
        *got = (uint32_t)n;
    note("read", count);
    return n == count ? 0 : 0x2001;
}

uint32_t tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position)
{
    note("seek", offset);
    if (origin != 0 || fseek(files[file], (long)offset, SEEK_SET) != 0)
        return 0x2003;
    if (position)
        *position = offset;
    return 0;
}

uint32_t tFileClose(uint32_t file)
{
    fclose(files[file]);
    note("close", file);
    return 0;
}

int main(int argc, char **argv)
{
    char path[512];
    IntlHandle *handle = NULL;
    /* The header ends at 132, the 14-byte conversion directory ends at 132 + 14 = 146, and the
       empty sort directory still gets its seek and a read of 0 bytes. */
    const char *expected = "open65 read132 seek132 read14 seek146 read0 close1 ";
    if (argc < 2)
        return 2;
    snprintf(path, sizeof path, "%s/TUINTL.TB", argv[1]);
    if (!write_table_file(path))
        return 3;
    if (tuIntlInit(argv[1], 0, "en", &handle) != INTL_OK)
        return 4;
    if (tuIntlTerminate(handle) != INTL_OK)
        return 5;
    if (strcmp(log_text, expected) != 0) {
        fprintf(stderr, "calls: %s\nwanted: %s\n", log_text, expected);
        return 6;
    }
    return 0;
}
