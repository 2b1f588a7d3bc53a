/* Opens the table file in the given directory (default: the current one)
 * and reports what tuIntlInit said. */
#include <stdio.h>

#include <tintl.h>

int main(int argc, char **argv)
{
    IntlHandle *handle = NULL;
    const char *directory = argc > 1 ? argv[1] : "";
    IntlStatus status = tuIntlInit(directory, 8, "en", &handle);
    if (status != INTL_OK) {
        printf("tuIntlInit(\"%s\"): status 0x%X\n", directory, (unsigned)status);
        return 1;
    }
    printf("tuIntlInit(\"%s\"): open\n", directory);
    return tuIntlTerminate(handle) == INTL_OK ? 0 : 1;
}
