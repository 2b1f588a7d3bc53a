// The command-line tool: subcommand dispatch.
#include "commands.h"
#include "toolkit/output.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifndef TINTL_VERSION
// Applies only when the build defines no version of its own; --version prints it.
#define TINTL_VERSION "0"
#endif

namespace cli {

namespace {

// Turns the command line into one subcommand call and its exit status. main runs Dispatch, which
// answers version and help requests itself, moves a leading table option behind the command and
// passes the arguments to the command's run function. A command line that starts with some other
// option goes to convert. main then flushes stdout, so a failed write can still change the result
// to an error.
int Usage()
{
    std::fputs(HelpText(""), stderr);
    return EXIT_USAGE;
}

// "-h" asks for help except in sort, where it is sort(1)'s -h.
bool WantsHelp(int argc, char **argv, int first, bool shortHelp)
{
    // The scan ends at "--", since only operands follow it: in "sort -- --help" the last word is a
    // file name.
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || (shortHelp && std::strcmp(argv[i], "-h") == 0))
            return true;
    }
    return false;
}

} // namespace

} // namespace cli

namespace {

int Dispatch(int argc, char **argv)
{
    using namespace cli;
    g_argv0 = argv[0];
    if (argc < 2)
        return Usage();
    std::string_view command = argv[1];
    if (command == "--version" || command == "-V") {
        std::printf("tintl %s\n", TINTL_VERSION);
        return EXIT_EXACT;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        const char *text = argc > 2 && command == "help" ? HelpText(argv[2]) : HelpText("");
        if (!text) {
            Error("no subcommand '%s'; see 'tintl --help'", argv[2]);
            return EXIT_USAGE;
        }
        std::fputs(text, stdout);
        return EXIT_EXACT;
    }
    // "tintl --tables DIR COMMAND ...": the table option before the
    // command is the command's.
    static std::vector<char *> moved;
    int global = 1;
    // Index 8 holds '=' in "--tables=DIR", which is one argument, and the terminator in
    // "--tables", which takes two. The test of global + 1 keeps the step of two within argc.
    while (global < argc && (std::strncmp(argv[global], "--tables=", 9) == 0 ||
                             (std::strcmp(argv[global], "--tables") == 0 && global + 1 < argc)))
        global += argv[global][8] == '=' ? 1 : 2;
    if (global > 1 && global < argc && argv[global][0] != '-' && FindCommand(argv[global])) {
        // "tintl --tables DIR sort -r" reaches here with global 3 and becomes "tintl sort --tables
        // DIR -r"; the number of arguments is unchanged, so argc still holds.
        moved.assign(argv, argv + 1);
        moved.push_back(argv[global]);
        moved.insert(moved.end(), argv + 1, argv + global);
        moved.insert(moved.end(), argv + global + 1, argv + argc);
        moved.push_back(nullptr);
        argv = moved.data();
        command = argv[1];
    }
    // iconv style: "tintl -f CP -t CP FILE", "tintl -l".
    bool iconvStyle = command.size() > 1 && command[0] == '-';
    int first = iconvStyle ? 1 : 2;
    std::string name = iconvStyle ? "convert" : std::string(command);
    const Command *found = FindCommand(name);
    if (!found) {
        Error("no subcommand '%s'; see 'tintl --help'", argv[1]);
        return EXIT_USAGE;
    }
    // Static because g_command points into it and main may still report an error after Dispatch
    // returns.
    static std::string label;
    label = iconvStyle ? "tintl" : "tintl " + name;
    g_command = label.c_str();
    output::SetProgram(g_command);
    if (WantsHelp(argc, argv, first, name != "sort")) {
        std::fputs(found->help, stdout);
        return EXIT_EXACT;
    }
    return found->run(argc, argv, first);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace cli;
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int status = Dispatch(argc, argv);
    // Whatever went to stdout must have reached it: a full disk is an error.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status != EXIT_USAGE) {
        // errno can be 0 here when an earlier write set the stream's error flag, so EIO supplies
        // the message.
        Error("<stdout>: %s", std::strerror(errno ? errno : EIO));
        return EXIT_USAGE;
    }
    return status;
}
