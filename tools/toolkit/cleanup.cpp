// The one registry of temporaries and the one handler of the signals that
// end the process.
#include "toolkit/cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cleanup {

namespace {

const int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXCPU};

// Plain bytes the handler reads: the registered paths (strdup'ed) and the
// note.
std::vector<char *> g_files;
char g_note[4352];

sigset_t SignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals)
        sigaddset(&set, sig);
    return set;
}

void OnSignal(int sig)
{
    for (char *path : g_files)
        if (path)
            unlink(path);
    if (g_note[0]) {
        ssize_t ignored = write(STDERR_FILENO, g_note, std::strlen(g_note));
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int sig : kSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;  // ignored by whoever started us (nohup): stays so
        struct sigaction action{};
        action.sa_handler = OnSignal;
        action.sa_mask = SignalSet();
        sigaction(sig, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
    std::atexit(RemoveAll);
}

Blocked::Blocked()
{
    sigset_t set = SignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &old);
}

Blocked::~Blocked()
{
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Add(const std::string &path)
{
    Blocked blocked;
    g_files.push_back(strdup(path.c_str()));
}

void Forget(const std::string &path, bool remove)
{
    Blocked blocked;
    for (char *&entry : g_files)
        if (entry && path == entry) {
            if (remove)
                unlink(entry);
            std::free(entry);
            entry = nullptr;
        }
    std::erase(g_files, nullptr);
}

void RemoveAll()
{
    Blocked blocked;
    for (char *entry : g_files)
        if (entry) {
            unlink(entry);
            std::free(entry);
        }
    g_files.clear();
}

void SetNote(const std::string &text)
{
    Blocked blocked;
    size_t n = std::min(sizeof g_note - 1, text.size());
    std::memcpy(g_note, text.data(), n);
    g_note[n] = 0;
}

} // namespace cleanup
