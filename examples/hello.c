/* Opens the table file TUINTL.TB in a directory and reports what
 * tuIntlInit said.
 *
 *   hello DIR    the directory holding TUINTL.TB
 *   hello        the directory the program was built for: TINTL_TABLES_DIR,
 *                which the build sets to its own table file; against an
 *                installed tintl, give it from pkg-config:
 *
 *     cc -DTINTL_TABLES_DIR="\"$(pkg-config --variable=tablesdir tintl)\"" \
 *        hello.c $(pkg-config --cflags --libs tintl) -o hello
 */
#include <stdio.h>

#include <tintl.h>

int main(int argc, char **argv)
{
    IntlHandle *handle = NULL;
    const char *directory = argc > 1 ? argv[1] : NULL;
    IntlStatus status;
#ifdef TINTL_TABLES_DIR
    if (!directory)
        directory = TINTL_TABLES_DIR;
#endif
    if (!directory) {
        fprintf(stderr, "usage: hello DIR   (the directory holding TUINTL.TB)\n");
        return 2;
    }
    status = tuIntlInit(directory, 8, "en", &handle);
    if (status != INTL_OK) {
        printf("tuIntlInit(\"%s\"): status 0x%X\n", directory, (unsigned)status);
        return 1;
    }
    printf("tuIntlInit(\"%s\"): open\n", directory);
    return tuIntlTerminate(handle) == INTL_OK ? 0 : 1;
}
