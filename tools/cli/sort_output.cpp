// tintl sort: the output, written whole or not at all.
#include "sort.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace cli::sort {

// Carries sorted lines to stdout, to a device or pipe, or to a temporary file in the target's
// directory. OpenSortOutput picks the destination, WriteLine appends to it, and FinishSortOutput
// must come last: it closes the temporary and renames it over the target only if everything
// succeeded. Until that rename an existing target keeps its old content.
bool OpenSortOutput(Output &out, const std::string &name)
{
    out.name = name;
    out.buffer.resize(1 << 20);
    if (name.empty() || name == "-") {
        out.file = stdout;
    } else {
        struct stat st;
        bool exists = stat(name.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            out.file = std::fopen(name.c_str(), "wb");  // a device or a pipe: nothing to replace
        } else {
            // Beside FILE, so that the rename stays on one file system.
            std::string dir = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/') + 1);
            // Without a slash rfind gives npos, and npos + 1 is 0, so base is the whole name;
            // "a/b/out" gives "a/b/" and "out".
            std::string base = name.substr(name.rfind('/') + 1);
            int fd;
            if (!CreateTemporary(dir.empty() ? "/" : dir, "." + base, out.temporary, fd))
                return false;
            // The mask can only be read by setting it, hence the second call to put it back. A new
            // file then gets the usual mode, 0644 under mask 022, while a replaced file passes on
            // its own permissions.
            mode_t mask = umask(0);
            umask(mask);
            if (fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) != 0 || !(out.file = fdopen(fd, "wb"))) {
                Error("%s: %s", out.temporary.c_str(), std::strerror(errno));
                close(fd);
                ForgetTemporary(out.temporary, true);
                return false;
            }
        }
        if (!out.file) {
            Error("%s: %s", name.c_str(), std::strerror(errno));
            return false;
        }
    }
    std::setvbuf(out.file, out.buffer.data(), _IOFBF, out.buffer.size());
    return true;
}

bool WriteLine(Output &out, const SortSettings &s, std::string_view line)
{
    // True may mean only that the bytes reached the buffer; a full disk can first show up in
    // FinishSortOutput's flush.
    return std::fwrite(line.data(), 1, line.size(), out.file) == line.size() &&
           std::fwrite(s.terminator.data(), 1, s.terminator.size(), out.file) == s.terminator.size();
}

bool FinishSortOutput(Output &out, bool ok)
{
    if (!out.file)
        return false;
    const char *shown = out.name.empty() || out.name == "-" ? "<stdout>" : out.name.c_str();
    bool written = std::fflush(out.file) == 0 && !std::ferror(out.file);
    int err = errno;
    if (out.file != stdout) {
        // fclose stands first so that it runs even after a failed flush.
        written = std::fclose(out.file) == 0 && written;
        if (!written)
            err = errno;
    }
    out.file = nullptr;
    if (ok && !written)
        Error("%s: %s", shown, std::strerror(err));
    ok = ok && written;
    if (!out.temporary.empty()) {
        // The rename waits for a successful close, since closing can still report a write error.
        if (ok && std::rename(out.temporary.c_str(), out.name.c_str()) != 0) {
            Error("%s: %s", out.name.c_str(), std::strerror(errno));
            ok = false;
        }
        ForgetTemporary(out.temporary, !ok);
    }
    return ok;
}

} // namespace cli::sort
