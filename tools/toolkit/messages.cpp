// Messages: every one starts with the command that writes it.
#include "toolkit/toolkit.h"

#include <cstdarg>
#include <cstdio>

namespace cli {

const char *g_command = "tintl";
const char *g_argv0 = "tintl";

void Error(const char *format, ...)
{
    std::fprintf(stderr, "%s: ", g_command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

} // namespace cli
