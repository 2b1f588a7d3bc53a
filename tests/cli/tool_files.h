// What the command-line tests share: a run's exit status and output, and
// whole files read and written.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace toolrun {

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

}  // namespace toolrun
