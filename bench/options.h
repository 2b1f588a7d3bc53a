// The options the comparison benchmarks take before Google Benchmark's
// own: --tables DIR (the table file's directory) and --count[=FILTER]
// (bench/count's mode, for the cases whose names contain FILTER).
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace bench {

struct Options {
    std::string tables;
    bool count = false;
    std::string filter;
    std::vector<char *> rest;  // everything else, argv[0] first
};

inline Options TakeOptions(int argc, char **argv, const std::string &tables)
{
    Options options;
    options.tables = tables;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tables") == 0 && i + 1 < argc)
            options.tables = argv[++i];
        else if (std::strncmp(argv[i], "--count", 7) == 0 && (argv[i][7] == 0 || argv[i][7] == '='))
            options.count = true, options.filter = argv[i][7] ? argv[i] + 8 : "";
        else
            options.rest.push_back(argv[i]);
    }
    return options;
}

}  // namespace bench
