// tintl-views: tintl tables chart and order, which tintl runs here so that
// only they load ICU.  Its arguments are those after "tintl tables", with
// the table file tintl found first (--tables=DIR).
#include "commands.h"
#include "toolkit/output.h"

#include <cerrno>
#include <cstring>

int main(int argc, char **argv)
{
    using namespace cli;
    g_argv0 = argv[0];
    g_command = "tintl tables";
    output::SetProgram(g_command);
    int status = ViewsMain(argc, argv, 1);
    // Whatever went to stdout must have reached it, as in tintl.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status != EXIT_USAGE) {
        Error("<stdout>: %s", std::strerror(errno ? errno : EIO));
        return EXIT_USAGE;
    }
    return status;
}
