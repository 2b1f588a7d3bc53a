// The one registry of what a run must not leave behind: the temporary files
// that exist (the output's, the sort's runs), removed at exit and on the
// signals that end the process, and a note written to stderr on such a
// signal (an output already partly written in place, say).
//
// The signals are SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM and SIGXCPU; one
// ignored by whoever started the process (nohup) stays ignored.  SIGXFSZ
// is ignored, so that a file-size limit is a failed write, reported, not a
// silent death.  The handler removes every registered file, writes the
// note and ends the process by the same signal.
//
// Only the main thread changes the registry, with the signals blocked;
// threads started inside a Blocked scope run with them blocked, so the
// handler never sees the registry half changed.
#pragma once

#include <csignal>
#include <string>

namespace cleanup {

// Installs the signal and exit handlers, once.
void Install();

// Blocks the signals above in the calling thread while it lives.
struct Blocked {
    sigset_t old;
    Blocked();
    ~Blocked();
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;
};

// Registers a temporary file the caller has just created: it is removed at
// exit and on a signal until it is forgotten.
void Add(const std::string &path);
// Takes path off the registry, removing the file when remove is set.
void Forget(const std::string &path, bool remove);
// Removes every registered file and empties the registry.
void RemoveAll();

// The note written to stderr on a signal, whole lines; "" for none.
void SetNote(const std::string &text);

} // namespace cleanup
