// Options of a command, parsed in one loop over the arguments.
#include "toolkit/toolkit.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cli {

bool ParseOptions(int argc, char **argv, int first, std::span<const OptionDef> defs,
                  std::vector<Option> &options, std::vector<std::string> &operands)
{
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        const OptionDef *found = nullptr;
        std::string value;
        bool haveValue = false;
        if (arg[1] == '-') {
            std::string_view name = arg.substr(2);
            size_t eq = name.find('=');
            if (eq != std::string_view::npos) {
                value = name.substr(eq + 1);
                haveValue = true;
                name = name.substr(0, eq);
            }
            for (const auto &def : defs)
                if (def.longName && name == def.longName)
                    found = &def;
        } else {
            // Short options, bundled: "-cs", "-cf CP", "-fCP".
            size_t at = 1;
            for (;;) {
                found = nullptr;
                for (const auto &def : defs)
                    if (def.shortName == arg[at])
                        found = &def;
                if (!found) {
                    Error("unknown option '-%c' (in '%s'); see '%s --help'", arg[at], argv[i], g_command);
                    return false;
                }
                if (found->takesValue || at + 1 >= arg.size())
                    break;
                options.push_back({found, ""});
                ++at;
            }
            if (found->takesValue && at + 1 < arg.size()) {
                value = arg.substr(at + 1);
                haveValue = true;
            }
        }
        if (!found) {
            Error("unknown option '%s'; see '%s --help'", argv[i], g_command);
            return false;
        }
        if (found->takesValue && !haveValue) {
            if (i + 1 >= argc) {
                Error("option '%s' needs a value; see '%s --help'", argv[i], g_command);
                return false;
            }
            value = argv[++i];
        } else if (!found->takesValue && haveValue) {
            Error("option '%s' takes no value; see '%s --help'", argv[i], g_command);
            return false;
        }
        options.push_back({found, value});
    }
    return true;
}

bool Is(const Option &option, const char *longName)
{
    return option.def->longName && std::strcmp(option.def->longName, longName) == 0;
}

bool NumberOption(const std::string &value, const char *what, unsigned long max, unsigned long &n)
{
    char *end = nullptr;
    errno = 0;
    n = value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) ? 0 : std::strtoul(value.c_str(), &end, 10);
    if (!end || *end || errno || n > max) {
        Error("%s must be a number from 0 to %lu, not '%s'", what, max, value.c_str());
        return false;
    }
    return true;
}

} // namespace cli
