// Files the tools write: an output that replaces a file never loses it.
//
// A regular file (or a new one) is written to a temporary file created
// exclusively, with a random name and without following symlinks, in the
// directory of the file it replaces; it is flushed, synced and renamed over
// that file only when the caller commits.  The replaced file's mode (and
// owner, where permitted) carries over.  A symlink is written through to
// the file it names.  A file with more than one hard link is written to the
// temporary first and copied into place on commit, so that its links stay
// one file; so is a file the user may write in a directory they may not,
// its temporary elsewhere (Open's spareDir), should the copy fail midway
// the whole output stays there and is named.  A file the user may not
// write is refused, as an open for writing would refuse it.  Anything that is not a regular file (stdout, a device, a FIFO,
// a name under /dev/ or /proc/) is written directly and never renamed over.
//
// The temporary is registered with the one cleanup registry (cleanup.h):
// on the signals that end the process, and at exit without a commit, it is
// removed and the old file stays as it was; a direct output already partly
// written is reported on stderr.
//
// Used by tintl and tintl-mktables; one output at a time per process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace output {

struct File {
    std::string name;       // as given; "" or "-" for stdout
    std::string target;     // the file replaced on commit (symlinks followed)
    std::string temporary;  // "" when written directly
    FILE *stream = nullptr;
    bool direct = false;    // written in place: stdout, a device, a FIFO
    bool copyBack = false;  // a hard-linked file, or one in a directory we may not write: copied into
    bool isInput = false;   // the output is one of the inputs (same device and inode)
    int error = 0;          // the system's reason for the first failed write, 0 while none failed
};

// Sets the program name that starts the messages the signal handler writes.
void SetProgram(const char *name);

// A file the run reads in a role of its own (its table file, a manifest, a
// mapping file): Open refuses to write onto it, however it is named (by
// device and inode, through symlinks and hard links).  role names it in
// the message: "the table file".
void Protect(const std::string &path, const std::string &role);

// Opens name for writing.  inputs are the files (and "-" for stdin) the
// run reads; file.isInput says whether the output is one of them.  A file
// the user may write in a directory they may not is written to a temporary
// in spareDir ("": $TMPDIR, else /tmp) and copied into place on commit, as
// a hard-linked file is.  False with a message in error.
bool Open(const std::string &name, const std::vector<std::string> &inputs, File &file, std::string &error,
          const std::string &spareDir = "");

// Flushes and checks every write, syncs and renames the temporary over the
// target (or copies it into a hard-linked one); false with a message, in
// which case the old file is as it was.
bool Commit(File &file, std::string &error);

// Every write the tools make goes through Write: it writes all of data or
// keeps the system's reason (file.error, the first failure; EIO for a short
// write without one) and skips every later write.  False once the file has
// failed; Commit, Close and Failure report it with the file's name.
bool Write(File &file, const void *data, size_t size);

// Takes an open stream written directly (a temporary the caller manages);
// name is the one the messages give.
void Adopt(File &file, const std::string &name, FILE *stream);

// Flushes and closes a direct output (standard output stays open); false
// with "NAME: reason" in error when any write, the flush or the close failed.
bool Close(File &file, std::string &error);

// "NAME: reason" for a file whose writes failed, "" while none did.
std::string Failure(const File &file);

// Drops what was written: removes the temporary (the old file stays) or,
// for a direct output, closes it.
void Abandon(File &file);

// "<stdout>" or the name.
std::string Label(const File &file);

} // namespace output
