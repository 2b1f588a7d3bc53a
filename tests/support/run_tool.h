// The one way the tests run a program of the tools (tintl, tintl-mktables)
// as a user runs it: its arguments, its standard input (bytes, a file or a
// pipe), its environment (variables set and dropped), its working
// directory and file-size limit, its standard output and errors captured
// in files; started and finished apart for a test that signals it or
// watches it while it runs.  Also whole files read and written.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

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

struct Run {
    std::string program{};
    std::vector<std::string> args{};
    std::string input{};                 // standard input, written to a file first
    std::filesystem::path stdinFrom{};  // else this file
    bool stdinPipe = false;            // else a pipe, whose write end Started holds
    std::filesystem::path stdoutTo{};   // standard output to this file, not captured
    bool stdoutPipe = false;           // or to a pipe, whose read end Started holds
    std::vector<std::string> env{};    // NAME=VALUE, set
    std::vector<std::string> unset{};  // NAME, dropped from the environment
    std::filesystem::path directory{};  // working directory; "" for this one
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

struct Started {
    pid_t pid = -1;
    int stdinFd = -1;   // the pipe's write end with stdinPipe
    int stdoutFd = -1;  // the pipe's read end with stdoutPipe
    std::filesystem::path out, err;
    int waitStatus = -1;  // once reaped
    bool reaped = false;
};

// "a 'b c' d": words split at blanks, single quotes keeping blanks in.
inline std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool in = false, quoted = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            in = true;
        } else if (c == ' ' && !quoted) {
            if (in)
                words.push_back(word);
            word.clear();
            in = false;
        } else {
            word += c;
            in = true;
        }
    }
    if (in)
        words.push_back(word);
    return words;
}

// Starts run; what it writes goes to files under work, which exists.
inline Started Start(const Run &run, const std::filesystem::path &work)
{
    Started s;
    s.out = work / "stdout";
    s.err = work / "stderr";
    std::filesystem::path in = run.stdinFrom;
    if (in.empty() && !run.stdinPipe) {
        in = work / "stdin";
        WriteFile(in, run.input);
    }
    std::vector<std::string> args = run.args, env;
    args.insert(args.begin(), run.program);
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const auto &name : run.unset)
            drop = drop || entry.rfind(name + "=", 0) == 0;
        for (const auto &set : run.env)
            drop = drop || entry.rfind(set.substr(0, set.find('=') + 1), 0) == 0;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), run.env.begin(), run.env.end());
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if ((run.stdinPipe && pipe(toChild) != 0) || (run.stdoutPipe && pipe(fromChild) != 0))
        return s;
    // posix_spawn, not fork: the child never holds a copy of this process's
    // pages, which a test of its peak memory would count.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (run.stdinPipe)
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (run.stdoutPipe)
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, run.stdoutTo.empty() ? s.out.c_str() : run.stdoutTo.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        if (fd >= 0)
            posix_spawn_file_actions_addclose(&actions, fd);
    if (!run.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
    // The child inherits the limit, set here for the moment of the spawn.
    struct rlimit old;
    bool limited = run.fileSizeLimit != RLIM_INFINITY && getrlimit(RLIMIT_FSIZE, &old) == 0;
    if (limited) {
        struct rlimit small = old;
        small.rlim_cur = run.fileSizeLimit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    if (posix_spawn(&s.pid, run.program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        s.pid = -1;
    if (limited)
        setrlimit(RLIMIT_FSIZE, &old);
    posix_spawn_file_actions_destroy(&actions);
    if (run.stdinPipe) {
        close(toChild[0]);
        s.stdinFd = toChild[1];
    }
    if (run.stdoutPipe) {
        close(fromChild[1]);
        s.stdoutFd = fromChild[0];
    }
    return s;
}

// Whether the program still runs (reaping it once it has ended).
inline bool Running(Started &s)
{
    if (s.reaped || s.pid <= 0)
        return false;
    s.reaped = waitpid(s.pid, &s.waitStatus, WNOHANG) == s.pid;
    return !s.reaped;
}

// Waits for the program; its status and what it wrote.
inline Result Finish(Started &s)
{
    if (s.stdinFd >= 0)
        close(s.stdinFd);
    s.stdinFd = -1;
    if (!s.reaped && s.pid > 0)
        s.reaped = waitpid(s.pid, &s.waitStatus, 0) == s.pid;
    if (s.stdoutFd >= 0)
        close(s.stdoutFd);
    s.stdoutFd = -1;
    Result r;
    if (s.reaped)
        r.status = WIFEXITED(s.waitStatus) ? WEXITSTATUS(s.waitStatus) : 128 + WTERMSIG(s.waitStatus);
    r.out = ReadFile(s.out);
    r.err = ReadFile(s.err);
    return r;
}

inline Result RunTool(const Run &run, const std::filesystem::path &work)
{
    Started s = Start(run, work);
    return Finish(s);
}

}  // namespace toolrun
