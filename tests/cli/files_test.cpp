// What the tools do to the files they are given: an output that is also an
// input, symlinks, hard links, devices, FIFOs, a full disk, a file-size
// limit and signals at random points.  Every input must stay as it was
// unless the run wholly succeeded, and no temporary may be left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tablefile.h"
#include "test_pages.h"
#include "tintl.h"
#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using toolrun::ReadFile;
using toolrun::Result;
using toolrun::WriteFile;

// How a run is disturbed.
struct Fault {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Zero means that no signal is sent, as Run tests this field before it sleeps. A fault may
    // therefore carry just a limit, just a signal, or both.
    int signal = 0;          // sent after delayMicros
    long delayMicros = 0;
};

// Fixture that gives each test a directory of its own, dir_, under the suite's root_. The test
// table file and the captured output of the tools go into root_, so what Names() finds in dir_ was
// put there by the test or by the tool. The directories stay until TearDownTestSuite removes root_
// as a whole.
class Files : public ::testing::Test {
protected:
    static fs::path root_;
    fs::path dir_;  // the test's own directory

    static void SetUpTestSuite();
    static void TearDownTestSuite() { fs::remove_all(root_); }
    void SetUp() override
    {
        dir_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
    }

    // Runs program with args in dir_, stdin from the file stdinFrom (or
    // empty), stdout and stderr captured outside dir_.
    Result Run(const std::string &program, std::vector<std::string> args, const fs::path &stdinFrom = {},
               const Fault &fault = {}, const fs::path &stdoutTo = {})
    {
        // The child starts in dir_, so tests can pass bare names such as "F" or "out".
        // TINTL_TABLES points it at the TUINTL.TB that SetUpTestSuite wrote. Without a stdinFrom
        // it reads /dev/null and sees end of file at once.
        toolrun::Started child = toolrun::Start({.program = program,
                                                 .args = std::move(args),
                                                 .stdinFrom = stdinFrom.empty() ? fs::path("/dev/null") : stdinFrom,
                                                 .stdoutTo = stdoutTo,
                                                 .env = {"TINTL_TABLES=" + root_.string()},
                                                 .directory = dir_,
                                                 .fileSizeLimit = fault.fileSizeLimit},
                                                root_);
        if (fault.signal) {
            // tv_nsec must stay below one second, so the delay is split: 1250000 microseconds
            // become 1 s and 250000000 ns.
            struct timespec t = {fault.delayMicros / 1000000, fault.delayMicros % 1000000 * 1000};
            nanosleep(&t, nullptr);
            // The tool may already be done when the signal is sent, so a caller that aims at a
            // random moment has to accept a normal exit too.
            kill(child.pid, fault.signal);
        }
        return toolrun::Finish(child);
    }
    Result Tintl(std::vector<std::string> args, const fs::path &stdinFrom = {}, const Fault &fault = {})
    {
        return Run(TINTL_CLI_PATH, std::move(args), stdinFrom, fault);
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        // The iterator also lists dot files, and gives symlinks under their own names without
        // following them. A hidden temporary or a dangling link therefore shows up when a test
        // compares the whole set.
        for (const auto &e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }
};

fs::path Files::root_;

// 1252 (0x80 is U+20AC, 0x81 has no character) and ISO-8859-1 as identity;
// normalisation folds U+00E9 to e.
void Files::SetUpTestSuite()
{
    // The process id keeps two runs of this test program at the same time out of each other's
    // directories.
    root_ = fs::temp_directory_path() / ("tintl-files-test-" + std::to_string(getpid()));
    fs::create_directories(root_);
    tablefile::TableFile file;
    testpages::AddLatin1(file);
    testpages::AddCp1252(file);
    // Each ASCII character weighs its own code, so "a" sorts before "b" and the compare cases
    // below expect -1.
    std::vector<uint16_t> weights(128);
    for (int i = 0; i < 128; ++i)
        weights[i] = static_cast<uint16_t>(i);
    tablefile::SortTable en;
    en.language = "en";
    en.weights = tablefile::EncodeU16s(weights);
    file.sortDir = *tablefile::GroupSortRuns({en});
    std::vector<uint16_t> norm(256);
    for (int i = 0; i < 256; ++i)
        norm[i] = static_cast<uint16_t>(i);
    norm[0xE9] = 'e';
    file.norm = tablefile::EncodeU16s(norm);
    ASSERT_TRUE(tablefile::SaveFile((root_ / "TUINTL.TB").string(), tablefile::Write(file)));
}

// A text of about size bytes, ASCII with an e-acute now and then.
std::string Text(size_t size, uint32_t seed)
{
    // The same seed gives the same text in every run. Pieces are appended whole until size is
    // reached, so the text never ends inside the two bytes of an e-acute and overshoots by at most
    // 17 bytes.
    std::string text;
    std::mt19937 random(seed);
    while (text.size() < size) {
        text += "line " + std::to_string(random() % 100000) + " caf\xc3\xa9 ";
        if (random() % 8 == 0)
            text += "\n";
    }
    return text;
}

// ---------------------------------------------------------------------------
// An output that is one of the inputs.

TEST_F(Files, OutputOntoAnInput)
{
    const std::string text = Text(300000, 1);
    // The 101 letters put the bad byte at offset 101, counted from zero, which is the number the
    // expected message names.
    std::string malformed = std::string(101, 'x') + "\x80" + text;  // a stray continuation byte
    // The cut must not fall between the two bytes of an e-acute, or the input would be malformed
    // rather than just impossible to express in latin1. Dropping the euro sign again must give
    // exactly the conversion of text.
    std::string euro = text.substr(0, 1000) + "\xe2\x82\xac" + text.substr(1000);
    std::string latin1;
    // At the pair C3 A9 the comma expression steps i onto the second byte and yields E9, and the
    // loop's own ++i then moves past it. The five bytes of "caf\xc3\xa9" thus become four; other
    // bytes are copied.
    for (size_t i = 0; i < text.size(); ++i)
        latin1 += text.compare(i, 2, "\xc3\xa9") == 0 ? (++i, '\xe9') : text[i];
    struct Case {
        const char *name;
        std::vector<std::string> args;  // "F" is the file
        bool fromStdin;
        // Where before and after are equal on a failing case, the run must leave the file
        // untouched.
        std::string before, after;      // the file's content
        // Status 1 does not by itself mean that nothing was written: the cases that drop or
        // replace characters on request write their output and still exit with 1.
        int status;
        // An empty message is found in any string, so such a case checks nothing about stderr.
        const char *message;
    } cases[] = {
        {"malformed input stops", {"-f", "utf-8", "-t", "cp1252", "-o", "F", "F"}, false, malformed, malformed, 1,
         "byte 101: malformed UTF-8"},
        {"a character replaced unasked", {"-f", "utf-8", "-t", "latin1", "-o", "F", "F"}, false, euro, euro, 1,
         "F: left as it was: 1 characters would have been replaced; -c drops them"},
        {"dropped as asked", {"-c", "-f", "utf-8", "-t", "latin1", "-o", "F", "F"}, false, euro, latin1, 1, ""},
        {"replaced as asked", {"-f", "utf-8", "-t", "latin1//TRANSLIT", "-o", "F", "F"}, false,
         "abc\xe2\x82\xac", "abcEUR", 1, ""},
        {"exact, into itself", {"-f", "utf-8", "-t", "latin1", "-o", "F", "F"}, false, text, latin1, 0, ""},
        {"stdin is the output", {"-f", "utf-8", "-t", "utf-8", "-o", "F"}, true, text, text, 0, ""},
        {"\"-\" is stdin", {"-f", "utf-8", "-t", "utf-8", "-o", "F", "-"}, true, text, text, 0, ""},
        {"normalize reads the file", {"normalize", "-o", "F", "F"}, false, "caf\xc3\xa9\n", "cafe\n", 0, ""},
        {"compress stops on malformed input", {"compress", "-o", "F", "F"}, false, malformed, malformed, 1,
         "malformed UTF-8"},
        {"decompress stops on a broken stream", {"decompress", "-o", "F", "F"}, false, "\x0a\x02", "\x0a\x02", 1,
         "not a compressed"},
    };
    for (const auto &c : cases) {
        fs::path f = dir_ / "F";
        WriteFile(f, c.before);
        // A mode that a newly created file would not usually get, so the check at the end of the
        // loop shows whether the file's permissions survive a rewrite.
        chmod(f.c_str(), 0640);
        Result r = Tintl(c.args, c.fromStdin ? f : fs::path());
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        // EXPECT_TRUE with the size as its message keeps a failure from printing hundreds of
        // kilobytes.
        EXPECT_TRUE(ReadFile(f) == c.after) << c.name << ": " << ReadFile(f).size() << " bytes";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(Names(), std::set<std::string>{"F"}) << c.name;
        struct stat st;
        stat(f.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << c.name;
    }
    // compress and decompress onto their own input, and back.
    fs::path f = dir_ / "F";
    WriteFile(f, text);
    Result r = Tintl({"compress", "-o", "F", "F"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(fs::file_size(f), text.size());
    r = Tintl({"decompress", "-o", "F", "F"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(f) == text);
    EXPECT_EQ(Names(), std::set<std::string>{"F"});
}

// A planted symlink, an output that is a symlink, a hard link, a FIFO.
TEST_F(Files, LinksAndSpecialFiles)
{
    WriteFile(dir_ / "victim", "keep");
    WriteFile(dir_ / "in", "caf\xc3\xa9");
    // The fixed temporary names of old are no way in.
    fs::create_symlink("victim", dir_ / "out.tintl-tmp");
    fs::create_symlink("victim", dir_ / "out.partial");
    WriteFile(dir_ / "out", "old");
    // "old" is the same bytes in UTF-8 and latin1, so out reads the same after the rewrite. What
    // matters is victim: writing through either planted link would change it.
    Result r = Tintl({"-f", "utf-8", "-t", "latin1", "-o", "out", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "victim"), "keep");
    EXPECT_EQ(ReadFile(dir_ / "out"), "old");

    // A file the user may not write stays as it is (root may write any).
    if (geteuid() != 0) {
        WriteFile(dir_ / "readonly", "keep");
        chmod((dir_ / "readonly").c_str(), 0444);
        r = Tintl({"-f", "utf-8", "-t", "latin1", "-o", "readonly", "in"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("readonly: Permission denied"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir_ / "readonly"), "keep");
        // Removed again so that the list of names at the end of the test is the same for root and
        // for other users.
        fs::remove(dir_ / "readonly");
    }
    // A symlink is written through to its target.
    fs::create_symlink("target", dir_ / "link");
    WriteFile(dir_ / "target", "old");
    r = Tintl({"-f", "utf-8", "-t", "latin1", "-o", "link", "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Renaming a temporary over the link would leave a regular file here and the target with its
    // old content.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(ReadFile(dir_ / "target"), "caf\xe9");

    // A hard-linked file stays one file.
    WriteFile(dir_ / "one", "old");
    fs::create_hard_link(dir_ / "one", dir_ / "two");
    r = Tintl({"compress", "-o", "two", "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Putting a new file in the place of "two" would drop the count to 1 and leave "old" in "one".
    EXPECT_EQ(fs::hard_link_count(dir_ / "one"), 2u);
    EXPECT_EQ(ReadFile(dir_ / "one"), ReadFile(dir_ / "two"));
    EXPECT_NE(ReadFile(dir_ / "one"), "old");

    // A FIFO is written, not replaced.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    // Opening a FIFO for writing blocks until something opens it for reading, so the reader has to
    // run beside the tool. Its loop ends when read returns 0, once the last writer has closed.
    pid_t reader = fork();
    if (reader == 0) {
        int fd = open((dir_ / "fifo").c_str(), O_RDONLY);
        int to = open((dir_ / "from-fifo").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            if (write(to, buffer, static_cast<size_t>(n)) != n)
                _exit(1);
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed a second time.
        _exit(0);
    }
    r = Tintl({"-f", "utf-8", "-t", "latin1", "-o", "fifo", "in"});
    // The copy in from-fifo is complete only when the reader has exited, so it is compared after
    // this wait.
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_EQ(ReadFile(dir_ / "from-fifo"), "caf\xe9");
    // Interrupted while writing a FIFO that is read no further: the output
    // is direct, so the message says it is incomplete.
    WriteFile(dir_ / "big", std::string(1 << 20, 'x'));
    pid_t slow = fork();
    if (slow == 0) {
        int fd = open((dir_ / "fifo").c_str(), O_RDONLY);
        char byte;
        // Staying alive keeps the read end open. If it closed, the tool would meet a broken pipe
        // instead of the signal.
        if (read(fd, &byte, 1) == 1)
            pause();
        _exit(0);
    }
    // The signal comes after 300000 microseconds, 0.3 s, to catch the tool while it is blocked on
    // the FIFO.
    r = Tintl({"-f", "utf-8", "-t", "latin1", "-o", "fifo", "big"}, {}, {RLIM_INFINITY, SIGTERM, 300000});
    kill(slow, SIGKILL);
    waitpid(slow, nullptr, 0);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_NE(r.err.find("interrupted; fifo is incomplete"), std::string::npos) << r.err;
    fs::remove(dir_ / "big");
    EXPECT_EQ(Names(), (std::set<std::string>{"victim", "in", "out.tintl-tmp", "out.partial", "out", "link",
                                              "target", "one", "two", "fifo", "from-fifo"}));
}

// -o is honoured by every subcommand that writes; a full device is an error.
TEST_F(Files, EveryOutputIsWrittenAndChecked)
{
    WriteFile(dir_ / "in", "caf\xc3\xa9\n");
    WriteFile(dir_ / "pairs", "a\tb\n");
    struct Case {
        std::vector<std::string> args;
        fs::path stdinFrom;
        std::string output;
    } cases[] = {
        {{"-f", "utf-8", "-t", "latin1", "in"}, {}, "caf\xe9\n"},
        {{"compare", "a", "b"}, {}, "-1\n"},
        {{"compare"}, "pairs", "-1\n"},
        {{"split", "1", "ab"}, {}, "1\n"},
        {{"highest", "latin1"}, {}, "iso-8859-1\t0xFF\tU+00FF\t\xc3\xbf\n"},
        {{"normalize", "in"}, {}, "cafe\n"},
        {{"compress", "in"}, {}, ""},
        {{"tables", "list"}, {}, ""},
        {{"--help"}, {}, ""},
    };
    for (const auto &c : cases) {
        std::string shown = c.args[0];
        fs::path stdinFrom = c.stdinFrom.empty() ? fs::path() : dir_ / c.stdinFrom;
        if (!c.output.empty()) {
            std::vector<std::string> args = c.args;
            // A conversion has no subcommand, so -o goes first; otherwise it goes right after the
            // subcommand. {"compare", "a", "b"} becomes compare -o out a b.
            args.insert(args.begin() + (args[0][0] == '-' ? 0 : 1), {"-o", "out"});
            Result r = Tintl(args, stdinFrom);
            EXPECT_EQ(r.status, 0) << shown << "\n" << r.err;
            EXPECT_EQ(ReadFile(dir_ / "out"), c.output) << shown;
            EXPECT_EQ(r.out, "") << shown;
            std::vector<std::string> onto = args;
            // The output name is at index 1 where -o was put first and at index 2 after a
            // subcommand.
            onto[args[0][0] == '-' ? 1 : 2] = "/dev/full";
            r = Tintl(onto, stdinFrom);
            EXPECT_EQ(r.status, 2) << shown;
            EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << shown << r.err;
        }
        // Cases with an empty expected output skip the -o checks above and are tested just here,
        // with stdout itself on the full device.
        Result r = Run(TINTL_CLI_PATH, c.args, stdinFrom, {}, "/dev/full");
        EXPECT_EQ(r.status, 2) << shown << " to a full stdout";
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << shown << r.err;
    }
    // Run as root, a tool that renamed a temporary over its output could have turned the device
    // into a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

#ifdef TINTL_MKTABLES_PATH
// tintl-mktables: never its own manifest, never a device replaced, a full
// device an error.
TEST_F(Files, TableCompilerOutputs)
{
    const std::string manifest = "codepage 1252 ibm-5348_P100-1997\n";
    WriteFile(dir_ / "m", manifest);
    Result r = Run(TINTL_MKTABLES_PATH, {"m", "m"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("m is the manifest"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "m"), manifest);
    fs::create_symlink("m", dir_ / "link");
    // The names differ here, so comparing the two arguments as text would not find that they are
    // the same file.
    r = Run(TINTL_MKTABLES_PATH, {"m", "link"});
    EXPECT_EQ(r.status, 2) << "a symlink to the manifest is the manifest";
    EXPECT_EQ(ReadFile(dir_ / "m"), manifest);
    r = Run(TINTL_MKTABLES_PATH, {"m", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    pid_t reader = fork();
    if (reader == 0) {
        int fd = open((dir_ / "fifo").c_str(), O_RDONLY);
        char buffer[4096];
        // The data is read and thrown away so that the writer does not block on a full pipe.
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        _exit(0);
    }
    r = Run(TINTL_MKTABLES_PATH, {"m", "fifo"});
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_EQ(Names(), (std::set<std::string>{"m", "link", "fifo"}));
}
#endif

// ---------------------------------------------------------------------------
// Faults at random points: every input intact, an output either as it was
// or whole, no stray file.

TEST_F(Files, SignalsAndFileSizeLimits)
{
    const std::string text = Text(3 << 20, 2);
    std::string latin1;
    for (size_t i = 0; i < text.size(); ++i)
        latin1 += text.compare(i, 2, "\xc3\xa9") == 0 ? (++i, '\xe9') : text[i];
    WriteFile(dir_ / "in", text);
    // The undisturbed result on stdout is the reference for the compress job, whose finished
    // output must match it byte for byte.
    Result whole = Tintl({"compress", "in"});
    ASSERT_EQ(whole.status, 0);
    struct Job {
        const char *name;
        std::string program;
        std::vector<std::string> args;
        std::string outputBefore;       // "" for none
        // An absent output is judged by outputBefore instead. The empty set of the job that writes
        // onto its input means that no "out" may appear at all.
        std::set<std::string> outputAfter;  // what the output may hold
    };
    std::vector<Job> jobs = {
        {"convert into a new file", TINTL_CLI_PATH, {"-f", "utf-8", "-t", "latin1", "-o", "out", "in"}, "", {latin1}},
        {"convert over a file", TINTL_CLI_PATH, {"-f", "utf-8", "-t", "latin1", "-o", "out", "in"}, "old",
         {"old", latin1}},
        {"convert onto its input", TINTL_CLI_PATH, {"-f", "utf-8", "-t", "utf-8", "-o", "in", "in"}, "", {}},
        {"compress", TINTL_CLI_PATH, {"compress", "-o", "out", "in"}, "old", {"old", whole.out}},
    };
#ifdef TINTL_MKTABLES_PATH
    WriteFile(dir_ / "m", "codepage 1252 ibm-5348_P100-1997\nlanguage de\n");
    Result table = Run(TINTL_MKTABLES_PATH, {"m", "table"});
    ASSERT_EQ(table.status, 0) << table.err;
    jobs.push_back({"tintl-mktables", TINTL_MKTABLES_PATH, {"m", "out"}, "old", {"old", ReadFile(dir_ / "table")}});
    // The reference table has served its purpose, and left in place it would count as a stray file
    // in each round.
    fs::remove(dir_ / "table");
#endif
    std::mt19937 random(12345);
    for (const auto &job : jobs) {
        // How long an undisturbed run takes, to aim the signals.
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        Result r = Run(job.program, job.args);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        ASSERT_EQ(r.status, 0) << job.name << r.err;
        // The nanosecond difference may be negative and still come out right: from 5.9 s to 6.1 s
        // gives 1000000 - 800000 = 200000.
        long micros = (t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_nsec - t0.tv_nsec) / 1000;
        for (int round = 0; round < 16; ++round) {
            // An earlier round may have left a finished output, so each round starts from the
            // state the job describes.
            fs::remove(dir_ / "out");
            if (!job.outputBefore.empty())
                WriteFile(dir_ / "out", job.outputBefore);
            Fault fault;
            // Rounds 3, 7, 11 and 15 get a size limit. Of the others, even rounds send SIGTERM and
            // odd ones SIGINT.
            if (round % 4 == 3)
                fault.fileSizeLimit = random() % (job.outputAfter.empty() ? text.size() : 2000000);
            else {
                fault.signal = round % 2 ? SIGINT : SIGTERM;
                // Adding 1 keeps the divisor above zero and lets the delay reach the full measured
                // time, so some signals may come when the tool is already finished.
                fault.delayMicros = static_cast<long>(random() % static_cast<uint32_t>(micros + 1));
            }
            r = Run(job.program, job.args, {}, fault);
            std::string what = std::string(job.name) + ", round " + std::to_string(round);
            // This holds for the job that writes onto its input as well, since UTF-8 to UTF-8
            // gives back the same bytes whether or not the run completed.
            EXPECT_TRUE(ReadFile(dir_ / "in") == text) << what;
            std::set<std::string> names = {"in", "m"};
            if (!fs::exists(dir_ / "m"))
                names.erase("m");
            if (fs::exists(dir_ / "out")) {
                names.insert("out");
                EXPECT_TRUE(job.outputAfter.count(ReadFile(dir_ / "out"))) << what;
            } else {
                // An old output must be there at the end of every round, replaced or not, so a
                // tool may not delete it before the new one is ready.
                EXPECT_TRUE(job.outputBefore.empty()) << what << ": the old output is gone";
            }
            EXPECT_EQ(Names(), names) << what;
            if (r.status != 0 && fault.fileSizeLimit != RLIM_INFINITY) {
                // Passing the limit raises SIGXFSZ, which kills a process by default. The message
                // shows that the tool saw a failed write and reported it.
                EXPECT_NE(r.err.find("File too large"), std::string::npos) << what << r.err;
            }
            // A signal ends the run by that signal, or finds it done.
            if (fault.signal) {
                EXPECT_TRUE(r.status == 0 || r.status == 128 + fault.signal) << what << ": " << r.status << r.err;
            }
        }
    }
}

} // namespace
