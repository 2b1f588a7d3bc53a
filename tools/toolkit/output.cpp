// Files the tools write: exclusive temporaries, renamed only on commit.
#include "toolkit/output.h"

#include "toolkit/cleanup.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace output {

namespace {

char g_program[64] = "tintl";  // starts the note written on a signal

void Copy(char *to, size_t size, const std::string &text)
{
    size_t n = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

void SetNote(const std::string &text)
{
    cleanup::SetNote(text.empty() ? text : std::string(g_program) + ": " + text + "\n");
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

// An exclusive temporary in dir: ".NAME.XXXXXXXX" for target NAME.
int CreateTemporary(const std::string &dir, const std::string &target, std::string &path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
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

struct Protected {
    std::string path, role;
};
std::vector<Protected> g_protected;

// The role of a protected file that st is, nullptr for none.
const Protected *ProtectedAs(const struct stat &st)
{
    for (const auto &p : g_protected) {
        struct stat other;
        if (stat(p.path.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return &p;
    }
    return nullptr;
}

bool IsSpecialName(const std::string &name)
{
    return name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0;
}

std::string Fail(const File &file, int err)
{
    return Label(file) + ": " + std::strerror(file.error ? file.error : err ? err : EIO);
}

} // namespace

void Protect(const std::string &path, const std::string &role)
{
    g_protected.push_back({path, role});
}

void SetProgram(const char *name)
{
    Copy(g_program, sizeof g_program, name);
}

std::string Label(const File &file)
{
    return file.name.empty() || file.name == "-" ? "<stdout>" : file.name;
}

bool Open(const std::string &name, const std::vector<std::string> &inputs, File &file, std::string &error,
          const std::string &spareDir)
{
    cleanup::Install();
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
    if (const Protected *p = exists ? ProtectedAs(st) : nullptr) {
        error = name + ": is " + p->role + " this run reads (" + p->path + "); not written over";
        return false;
    }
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
    int fd;
    {
        cleanup::Blocked blocked;
        fd = CreateTemporary(Directory(file.target), file.target, file.temporary);
        int err = errno;
        // A file the user may write in a directory they may not: the
        // temporary goes to a spare directory and is copied into the file,
        // as for a hard-linked one.
        std::string spare = spareDir;
        if (spare.empty()) {
            const char *tmp = std::getenv("TMPDIR");
            spare = tmp && *tmp ? tmp : "/tmp";
        }
        if (fd < 0 && exists && (err == EACCES || err == EPERM)) {
            fd = CreateTemporary(spare, file.target, file.temporary);
            if (fd >= 0)
                file.copyBack = true;
            else
                error = name + ": cannot create a temporary file in " + Directory(file.target) + " (" +
                        std::strerror(err) + ") or in " + spare + ": " + std::strerror(errno);
        } else if (fd < 0)
            error = name + ": cannot create a temporary file in " + Directory(file.target) + ": " + std::strerror(err);
        if (fd >= 0)
            cleanup::Add(file.temporary);
    }
    if (fd < 0) {
        file.temporary.clear();
        return false;
    }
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
// (and named) should this be interrupted, or fail once the target is
// opened (*kept).
bool CopyBack(File &file, std::string &error, bool *kept)
{
    {
        cleanup::Blocked blocked;
        cleanup::Forget(file.temporary, false);
        SetNote("interrupted; " + file.name + " is incomplete, the whole output is in " + file.temporary);
    }
    *kept = true;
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
        *kept = out >= 0;  // otherwise the target is untouched
        return false;
    }
    cleanup::Blocked blocked;
    unlink(file.temporary.c_str());
    *kept = false;
    SetNote("");
    file.temporary.clear();
    return true;
}

} // namespace

bool Write(File &file, const void *data, size_t size)
{
    if (file.error || !file.stream)
        return false;
    errno = 0;
    if (size && std::fwrite(data, 1, size, file.stream) != size) {
        file.error = errno ? errno : EIO;
        return false;
    }
    return true;
}

void Adopt(File &file, const std::string &name, FILE *stream)
{
    file = File{};
    file.name = name;
    file.stream = stream;
    file.direct = true;
}

std::string Failure(const File &file)
{
    return file.error ? Fail(file, file.error) : std::string();
}

bool Close(File &file, std::string &error)
{
    if (!file.stream) {
        error = Failure(file);
        return false;
    }
    FILE *stream = file.stream;
    file.stream = nullptr;
    errno = 0;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream) && !file.error;
    int err = errno;
    if (stream != stdout) {
        errno = 0;
        if (std::fclose(stream) != 0 && ok) {
            ok = false;
            err = errno;
        }
    }
    if (!ok)
        error = Fail(file, err);
    return ok;
}

bool Commit(File &file, std::string &error)
{
    if (!file.stream)
        return false;
    if (file.temporary.empty()) {
        bool ok = Close(file, error);
        SetNote("");
        return ok;
    }
    FILE *stream = file.stream;
    file.stream = nullptr;
    errno = 0;
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream) && !file.error;
    int err = errno;
    if (ok && fsync(fileno(stream)) != 0) {
        ok = false;
        err = errno;
    }
    errno = 0;
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = Fail(file, err);
        Abandon(file);
        return false;
    }
    if (file.copyBack) {
        bool kept = false;
        if (!CopyBack(file, error, &kept)) {
            if (!kept)
                Abandon(file);
            return false;
        }
        return true;
    }
    cleanup::Blocked blocked;
    if (rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        error = Fail(file, errno);
        cleanup::Forget(file.temporary, true);
        file.temporary.clear();
        return false;
    }
    cleanup::Forget(file.temporary, false);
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
    cleanup::Blocked blocked;
    if (file.stream && file.stream != stdout)
        std::fclose(file.stream);
    else if (file.stream)
        std::fflush(stdout);
    file.stream = nullptr;
    if (!file.temporary.empty()) {
        cleanup::Forget(file.temporary, false);
        unlink(file.temporary.c_str());
        file.temporary.clear();
    }
    SetNote("");
}

} // namespace output
