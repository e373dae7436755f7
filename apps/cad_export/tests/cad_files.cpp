/*
 * Runs the exporter for the tests, either inside the test process or as a child program, and
 * collects its exit status and messages. Around a run, the --report path is looked up and stamped
 * first, and afterwards the report found there goes to a validator script in a process of its own.
 * Starting and finishing a child are separate steps so that a test can act while it runs; whoever
 * uses them directly checks the report itself. A child's standard error goes to a temporary file
 * and not a pipe, so it cannot stall on a full pipe before anyone reads.
 */
#include "cad_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli.h"

namespace cad_test {

namespace {

// The file --report names in args ("-": the standard output, which went to stdout_path); empty
// without one or when nothing is there to check.
std::string report_of(const std::vector<std::string>& args, const std::string& stdout_path) {
    std::string report;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // What follows "--" is no option, even if it reads --report.
        if (args[i] == "--") break;
        if (args[i] == "--report" && i + 1 < args.size()) report = args[i + 1];
        // The prefix is 9 characters long: "--report=r.json" gives "r.json". The loop goes on, so
        // the last --report wins.
        if (args[i].rfind("--report=", 0) == 0) report = args[i].substr(9);
    }
    if (report == "-") report = stdout_path;
    std::error_code failed;
    // An empty standard output: the run was refused before any report.
    return std::filesystem::is_regular_file(report, failed) &&
                   (report != stdout_path || std::filesystem::file_size(report, failed) > 0)
               ? report
               : std::string();
}

// What a file at path was before a run: a report refused there (an input, a scene) is left as it
// was, and only a file the run wrote is checked as a report.
struct FileStamp {
    bool exists = false;
    struct stat st {};
    explicit FileStamp(const std::string& path) : exists(::stat(path.c_str(), &st) == 0) {}
    bool same_as(const FileStamp& o) const {
        return exists == o.exists &&
               (!exists ||
                (st.st_ino == o.st.st_ino && st.st_dev == o.st.st_dev &&
                 st.st_size == o.st.st_size && st.st_mtim.tv_sec == o.st.st_mtim.tv_sec &&
                 st.st_mtim.tv_nsec == o.st.st_mtim.tv_nsec));
    }
};

// The report the run wrote, if any, checked against the schema.
void check_written_report(const std::vector<std::string>& args, const std::string& stdout_path,
                          const std::string& before_path, const FileStamp& before) {
    const std::string report = report_of(args, stdout_path);
    // Before the run, report_of gives an empty path when no file is there yet. A report that first
    // appears during the run therefore differs from before_path and goes on to the schema check.
    if (report.empty()) return;
    if (report == before_path && before.same_as(FileStamp(report))) return;
    expect_valid_report(report);
}

// The --report path as a file (not the standard output), for its stamp before the run.
std::string report_file_of(const std::vector<std::string>& args) {
    // With no path for the standard output, a report of "-" comes back empty.
    const std::string report = report_of(args, "");
    return report;
}

}  // namespace

void expect_valid_report(const std::string& path) {
    char err_template[] = "/tmp/cad_report_check_XXXXXX";
    const int err_fd = mkstemp(err_template);
    ASSERT_GE(err_fd, 0);
    // The name goes at once, while the open descriptor keeps the file usable; nothing is left
    // behind however the test ends.
    unlink(err_template);
    std::vector<std::string> words = {CAD_TEST_PYTHON, CAD_TEST_VALIDATE_REPORT, CAD_REPORT_SCHEMA,
                                      path};
    // argv points into the strings of words, so words must not change from here until execv; the
    // closing null ends the list.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(err_fd, 2) < 0) _exit(127);
        // execv does not search PATH, so the interpreter has to be given as a path. _exit ends a
        // failed child without running the test program's exit handlers or flushing its buffers a
        // second time.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // If waitpid fails, this stays -1, which WIFEXITED does not take for a normal exit, so the
    // check below fails.
    int status = -1;
    waitpid(pid, &status, 0);
    std::string faults;
    // The child shares this descriptor's file offset, which stands after what it wrote.
    lseek(err_fd, 0, SEEK_SET);
    char block[4096];
    for (ssize_t got; (got = read(err_fd, block, sizeof block)) > 0;)
        faults.append(block, static_cast<std::size_t>(got));
    close(err_fd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the report does not conform to its schema:\n"
        << faults << read_text(path).substr(0, 4000);
}

// Lists one level only, in whatever order the file system gives; sort before comparing with a
// fixed list.
std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path()))
        names.push_back(entry.path().filename().u8string());
    return names;
}

int cad_export(const std::vector<std::string>& args) {
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const std::string report = report_file_of(args);
    const FileStamp before(report);
    const int status = cad::run_cli(quiet);
    // Nothing captures the standard output of a run in this process, so a report sent to "-" is
    // not checked here.
    check_written_report(args, "", report, before);
    return status;
}

// The words of wrapper come before the program, and the first word is executed without a PATH
// search, hence full paths such as /usr/bin/setsid. Pass the result to finish_program once: it
// reaps the child and closes err_fd.
StartedProgram start_program(const std::vector<std::string>& args, const std::string& stdout_path,
                             const std::vector<std::string>& wrapper) {
    char err_template[] = "/tmp/cad_export_stderr_XXXXXX";
    StartedProgram started;
    started.err_fd = mkstemp(err_template);
    if (started.err_fd < 0) return started;
    unlink(err_template);
    std::vector<std::string> words = wrapper;
    words.push_back(CAD_EXPORT_PROGRAM);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    started.pid = fork();
    if (started.pid == 0) {
        // The sanitizers' summary of suppressed leaks would mix with the program's messages.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        // Added after the options already set, so those stay in force.
        const std::string options = std::string(lsan ? lsan : "") + ":print_suppressions=0";
        setenv("LSAN_OPTIONS", options.c_str(), 1);
        const int out_fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || dup2(out_fd, 1) < 0 || dup2(started.err_fd, 2) < 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return started;
}

ProgramRun finish_program(const StartedProgram& program) {
    ProgramRun run;
    int status = 0;
    // The test on pid also keeps a failed fork's -1 from reaching waitpid, where it would mean any
    // child.
    if (program.pid > 0 && waitpid(program.pid, &status, 0) == program.pid) {
        run.signalled = WIFSIGNALED(status);
        // A child killed by signal 9 gives 137. A program that exits by itself with 128+N gives
        // the same kind of number, and signalled tells the two apart.
        run.status = run.signalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    if (program.err_fd < 0) return run;
    lseek(program.err_fd, 0, SEEK_SET);
    char block[4096];
    for (ssize_t got; (got = read(program.err_fd, block, sizeof block)) > 0;)
        run.err.append(block, static_cast<std::size_t>(got));
    close(program.err_fd);
    return run;
}

ProgramRun run_program(const std::vector<std::string>& args, const std::string& stdout_path,
                       const std::vector<std::string>& wrapper) {
    const std::string report = report_file_of(args);
    // Has to come before the program starts, which may write to this very path.
    const FileStamp before(report);
    const ProgramRun run = finish_program(start_program(args, stdout_path, wrapper));
    check_written_report(args, stdout_path, report, before);
    return run;
}

// A file that cannot be opened reads as empty text, without an error.
std::string read_text(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_text(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once.
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << text;
}

}  // namespace cad_test
