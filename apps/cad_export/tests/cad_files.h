// The Debian-shipped CAD files the tests read (gmsh-doc and occt-misc), and scratch folders.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace cad_test {

inline std::string occ_data(const std::string& name) {
    return std::string(CAD_TEST_OCC_DATA) + "/" + name;
}
inline std::string gmsh_demo(const std::string& name) {
    return std::string(CAD_TEST_GMSH_DEMOS) + "/" + name;
}

// A scratch folder whose files are named by UTF-8 texts, as the command line takes them.
class ScratchDir : public testing_support::ScratchDir {
  public:
    std::string file(const std::string& name) const { return (*this / name).u8string(); }
    std::vector<std::string> entries() const;
};

// Runs the command line in this process; its exit status.
int cad_export(const std::vector<std::string>& args);

// A run of the cad_export program in a process of its own.
struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    bool signalled = false;
    std::string err;  // what it wrote on the standard error stream
};

// The program started in a process of its own, its standard output going to stdout_path.
struct StartedProgram {
    int pid = -1;
    int err_fd = -1;  // an unnamed file that receives its standard error stream
};
// The program started in a process of its own, its standard output going to stdout_path; run
// through the command wrapper when one is given.
StartedProgram start_program(const std::vector<std::string>& args,
                             const std::string& stdout_path = "/dev/null",
                             const std::vector<std::string>& wrapper = {});
// Waits for it to end.
ProgramRun finish_program(const StartedProgram& program);

// Runs the program with args (no --quiet added) to its end.
ProgramRun run_program(const std::vector<std::string>& args,
                       const std::string& stdout_path = "/dev/null",
                       const std::vector<std::string>& wrapper = {});

// Checks a report cad_export wrote against the report's JSON Schema (a test failure when it does
// not conform). run_program and cad_export check the report of every run given --report.
void expect_valid_report(const std::string& path);

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

}  // namespace cad_test

namespace cad_test {
// A test-name form of a file name: its letters and digits.
inline std::string test_name(const std::string& path) {
    std::string name;
    for (char c : std::filesystem::path(path).filename().string())
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}
}  // namespace cad_test
