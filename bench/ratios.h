// The ratios a benchmark reports, also written as CSV for scripts/plot-bench:
// one row per ratio, "area,case,versus,ratio", where ratio is tintl's speed
// over the other's (above 1 is faster).  The file is named by --csv FILE on
// the command line or by TINTL_BENCH_CSV; without either nothing is written.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

struct Ratios {
    FILE *file = nullptr;
};

// Takes --csv FILE out of argv (so that Google Benchmark does not see it)
// and opens the file, appending, with a header when it is new.
inline Ratios OpenRatios(int *argc, char **argv)
{
    const char *name = std::getenv("TINTL_BENCH_CSV");
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < *argc) {
            name = argv[i + 1];
            for (int j = i; j + 2 <= *argc; ++j)
                argv[j] = argv[j + 2];
            *argc -= 2;
            break;
        }
    }
    Ratios r;
    if (!name || !*name)
        return r;
    FILE *probe = std::fopen(name, "rb");
    bool fresh = !probe || std::fgetc(probe) == EOF;
    if (probe)
        std::fclose(probe);
    r.file = std::fopen(name, "ab");
    if (!r.file) {
        std::fprintf(stderr, "cannot write %s\n", name);
        std::exit(1);
    }
    if (fresh)
        std::fprintf(r.file, "area,case,versus,ratio\n");
    return r;
}

// A field with commas or quotes quoted as CSV has it.
inline std::string CsvField(const std::string &s)
{
    if (s.find_first_of(",\"\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

inline void AddRatio(Ratios &r, const std::string &area, const std::string &what, const std::string &versus,
                     double ratio)
{
    if (r.file)
        std::fprintf(r.file, "%s,%s,%s,%.4f\n", CsvField(area).c_str(), CsvField(what).c_str(),
                     CsvField(versus).c_str(), ratio);
}

// Closes the file; a failed write is an error, not a silent short file.
inline void CloseRatios(Ratios &r)
{
    if (r.file && (std::fflush(r.file) != 0 || std::ferror(r.file) || std::fclose(r.file) != 0)) {
        std::fprintf(stderr, "cannot write the ratios file\n");
        std::exit(1);
    }
    r.file = nullptr;
}

}  // namespace bench
