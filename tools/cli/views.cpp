// tintl tables chart and order, run in tintl-views: the only commands that
// need ICU, whose libraries tintl itself then never loads.
#include "commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#ifndef TINTL_VIEWS_FROM_BIN
#define TINTL_VIEWS_FROM_BIN "../libexec/tintl"
#endif
#ifndef TINTL_VIEWS_INSTALLED
#define TINTL_VIEWS_INSTALLED "/usr/local/libexec/tintl/tintl-views"
#endif

namespace cli {

namespace {

constexpr const char *kViewsProgram = "tintl-views";

// Where tintl-views is: P/bin/tintl runs P/libexec/tintl/tintl-views; in
// the build tree it lies beside tintl; without /proc (a chroot) and a path
// in argv[0], the configured install place.
std::string FindViews()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && g_argv0 && std::strchr(g_argv0, '/'))
        exe = std::filesystem::absolute(g_argv0, ec);
    if (!ec && !exe.empty()) {
        std::filesystem::path dir = exe.parent_path();
        for (const std::filesystem::path &place : {dir / TINTL_VIEWS_FROM_BIN / kViewsProgram, dir / kViewsProgram})
            if (access(place.c_str(), X_OK) == 0)
                return place.lexically_normal().string();
    }
    return TINTL_VIEWS_INSTALLED;
}

} // namespace

int RunViews(int argc, char **argv, int first, const Tables &tables)
{
    std::string program = FindViews();
    std::string tablesArg = "--tables=" + tables.directory;
    std::vector<char *> args;
    args.push_back(program.data());
    args.push_back(tablesArg.data());
    args.insert(args.end(), argv + first, argv + argc);
    args.push_back(nullptr);
    std::fflush(stdout);
    execv(program.c_str(), args.data());
    Error("cannot run %s for the charts and orders: %s", program.c_str(), std::strerror(errno));
    return EXIT_USAGE;
}

} // namespace cli
