/* Opens and closes a handle through the installed library. */
#include <stdio.h>
#include <string.h>

#include <tintl.h>

#include "consumer_table.h"

/* Writes a small table file into the directory named by the first argument, then opens and closes
   a handle on it, with a different exit code for the step that failed. */
int main(int argc, char **argv)
{
    char path[512];
    IntlHandle *handle = NULL;
    if (argc < 2)
        return 2;
    snprintf(path, sizeof path, "%s/TUINTL.TB", argv[1]);
    if (!write_table_file(path))
        return 3;
    if (tuIntlInit(argv[1], 0, "EN", &handle) != INTL_OK || handle == NULL)
        return 4;
    if (tuIntlTerminate(handle) != INTL_OK)
        return 5;
    return 0;
}
