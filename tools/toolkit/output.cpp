// Files the tools write: exclusive temporaries, renamed only on commit.
#include "toolkit/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace output {

namespace {

// What the signal handler and the exit handler clean up: plain bytes, set
// while the signals are blocked.
char g_program[64] = "tintl";
char g_temporary[4096];  // the temporary to remove; empty when none
char g_note[4352];       // written to stderr on a signal; empty when none
volatile sig_atomic_t g_keepTemporary = 0;  // copying back: the temporary holds the only whole output

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// The handler each signal had before ours (a caller's own cleanup), run
// after ours; null for none.
void (*g_chained[NSIG])(int) = {};

void OnSignal(int signo)
{
    CleanUpOnSignal();
    if (g_chained[signo])
        g_chained[signo](signo);
    // SA_RESETHAND restored the default action; raised again, the signal
    // stays pending while this runs and ends the process as it returns.
    raise(signo);
}

void AtExit()
{
    if (g_temporary[0] && !g_keepTemporary)
        unlink(g_temporary);
}

void InstallHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action{};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int s : kSignals) {
        struct sigaction old{};
        if (sigaction(s, nullptr, &old) != 0)
            continue;
        // A signal ignored by whoever started us stays ignored.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL)
            g_chained[s] = old.sa_handler;
        sigaction(s, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
    std::atexit(AtExit);
}

struct Blocked {
    sigset_t old;
    Blocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals)
            sigaddset(&set, s);
        // Not caught here, but a caller's handler may clean up on it.
        sigaddset(&set, SIGXCPU);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~Blocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void Copy(char *to, size_t size, const std::string &text)
{
    size_t n = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

void SetNote(const std::string &text)
{
    Copy(g_note, sizeof g_note, text.empty() ? text : std::string(g_program) + ": " + text + "\n");
}

std::string Directory(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symlinks to the file a name stands for (which need not exist).
bool Resolve(const std::string &name, std::string &target, std::string &error)
{
    target = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(4096, '\0');
        ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            error = name + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<size_t>(n));
        target = link[0] == '/' ? link : Directory(target) + "/" + link;
    }
    error = name + ": " + std::strerror(ELOOP);
    return false;
}

bool SameAsAnInput(const struct stat &out, const std::vector<std::string> &inputs)
{
    for (const auto &input : inputs) {
        struct stat st;
        int r = input == "-" ? fstat(STDIN_FILENO, &st) : stat(input.c_str(), &st);
        if (r == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino)
            return true;
    }
    return false;
}

// An exclusive temporary beside target: ".NAME.XXXXXXXX".
int CreateTemporary(const std::string &target, std::string &path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string dir = Directory(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            for (auto &r : random)
                r = static_cast<unsigned char>(std::rand());
        std::string suffix;
        for (unsigned char r : random)
            suffix += kLetters[r % (sizeof kLetters - 1)];
        path = dir + "/." + Base(target) + "." + suffix;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool IsSpecialName(const std::string &name)
{
    return name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0;
}

std::string Fail(const File &file, int err)
{
    return Label(file) + ": " + std::strerror(err);
}

} // namespace

void CleanUpOnSignal()
{
    if (g_temporary[0] && !g_keepTemporary)
        unlink(g_temporary);
    g_temporary[0] = 0;
    if (g_note[0]) {
        ssize_t ignored = write(STDERR_FILENO, g_note, std::strlen(g_note));
        (void)ignored;
    }
    g_note[0] = 0;
}

void SetProgram(const char *name)
{
    Copy(g_program, sizeof g_program, name);
}

std::string Label(const File &file)
{
    return file.name.empty() || file.name == "-" ? "<stdout>" : file.name;
}

bool Open(const std::string &name, const std::vector<std::string> &inputs, File &file, std::string &error)
{
    InstallHandlers();
    file = File{};
    file.name = name;
    if (name.empty() || name == "-" || name == "/dev/stdout") {
        file.direct = true;
        file.stream = stdout;
        SetNote("");
        return true;
    }
    if (!Resolve(name, file.target, error))
        return false;
    struct stat st;
    bool exists = stat(file.target.c_str(), &st) == 0;
    if (exists)
        file.isInput = SameAsAnInput(st, inputs);
    if (IsSpecialName(name) || (exists && !S_ISREG(st.st_mode))) {
        if (exists && S_ISDIR(st.st_mode)) {
            error = name + ": " + std::strerror(EISDIR);
            return false;
        }
        int fd = open(file.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || !(file.stream = fdopen(fd, "wb"))) {
            error = Fail(file, errno);
            if (fd >= 0)
                close(fd);
            return false;
        }
        file.direct = true;
        SetNote("interrupted; " + name + " is incomplete");
        return true;
    }
    // A file the user may not write is not replaced either.
    if (exists && access(file.target.c_str(), W_OK) != 0) {
        error = Fail(file, errno);
        return false;
    }
    file.copyBack = exists && st.st_nlink > 1;
    Blocked blocked;
    int fd = CreateTemporary(file.target, file.temporary);
    if (fd < 0) {
        error = name + ": cannot create a temporary file in " + Directory(file.target) + ": " + std::strerror(errno);
        file.temporary.clear();
        return false;
    }
    Copy(g_temporary, sizeof g_temporary, file.temporary);
    g_keepTemporary = 0;
    SetNote("");
    if (exists) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not permitted: the file becomes ours, its mode stays.
        }
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    file.stream = fdopen(fd, "wb");
    if (!file.stream) {
        error = Fail(file, errno);
        close(fd);
        Abandon(file);
        return false;
    }
    return true;
}

namespace {

// Copies the temporary into the hard-linked target; the temporary is kept
// (and named) should this be interrupted.
bool CopyBack(File &file, std::string &error)
{
    {
        Blocked blocked;
        g_keepTemporary = 1;
        SetNote("interrupted; " + file.name + " is incomplete, the whole output is in " + file.temporary);
    }
    int in = open(file.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : open(file.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    char buffer[65536];
    while (ok) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            ok = w > 0;
            done += w;
        }
    }
    ok = ok && fsync(out) == 0;
    int err = errno;
    if (out >= 0)
        ok = close(out) == 0 && ok;
    if (in >= 0)
        close(in);
    if (!ok) {
        error = Fail(file, err) + (out >= 0 ? "; the whole output is in " + file.temporary : "");
        if (out < 0)
            g_keepTemporary = 0;  // the target is untouched
        return false;
    }
    Blocked blocked;
    unlink(file.temporary.c_str());
    g_temporary[0] = 0;
    g_keepTemporary = 0;
    SetNote("");
    file.temporary.clear();
    return true;
}

} // namespace

bool Commit(File &file, std::string &error)
{
    if (!file.stream)
        return false;
    FILE *stream = file.stream;
    file.stream = nullptr;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
    int err = errno;
    if (file.temporary.empty()) {
        if (stream != stdout)
            ok = std::fclose(stream) == 0 && ok;
        if (!ok)
            error = Fail(file, err ? err : EIO);
        SetNote("");
        return ok;
    }
    if (ok && fsync(fileno(stream)) != 0) {
        ok = false;
        err = errno;
    }
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = Fail(file, err ? err : EIO);
        Abandon(file);
        return false;
    }
    if (file.copyBack) {
        if (!CopyBack(file, error)) {
            if (!g_keepTemporary)
                Abandon(file);
            return false;
        }
        return true;
    }
    Blocked blocked;
    if (rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        error = Fail(file, errno);
        unlink(file.temporary.c_str());
        g_temporary[0] = 0;
        file.temporary.clear();
        return false;
    }
    g_temporary[0] = 0;
    file.temporary.clear();
    // The new name reaches the disk with the directory.
    int dir = open(Directory(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void Abandon(File &file)
{
    Blocked blocked;
    if (file.stream && file.stream != stdout)
        std::fclose(file.stream);
    else if (file.stream)
        std::fflush(stdout);
    file.stream = nullptr;
    if (!file.temporary.empty()) {
        unlink(file.temporary.c_str());
        file.temporary.clear();
    }
    g_temporary[0] = 0;
    g_keepTemporary = 0;
    SetNote("");
}

} // namespace output
