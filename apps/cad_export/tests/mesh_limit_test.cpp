// Meshing within memory: a setting whose estimated mesh is too large is refused before the mesher
// starts, the estimate follows what the mesher makes, and running out of memory (OpenCASCADE's
// own exception too) fails that input instead of ending the process.
#include <gtest/gtest.h>

#include <Standard_ConstructionError.hxx>
#include <Standard_OutOfMemory.hxx>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "cad_files.h"
#include "cli.h"
#include "occ_guard.h"

namespace cad_test {
namespace {

TEST(CadMeshLimit, WhatEscapesTheWorkIsSaidNotThrown) {
    const struct {
        std::function<void()> work;
        const char* said;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "out of memory"},
        {[] { throw Standard_OutOfMemory("Standard_MMgrRaw::Allocate(): malloc failed"); },
         "out of memory"},
        {[] { throw Standard_ConstructionError("no such circle"); },
         "OpenCASCADE failed: Standard_ConstructionError: no such circle"},
        {[] { throw std::runtime_error("a plain failure"); }, "a plain failure"},
    };
    for (const auto& c : cases) EXPECT_EQ(cad::escaped_failure(c.work).value_or("none"), c.said);
    EXPECT_FALSE(cad::escaped_failure([] {}));
}

// As OpenCASCADE's tree filler does: work in a destructor, which ends the process if it throws.
struct FillsWhenDestroyed {
    ~FillsWhenDestroyed() { fill(); }
    static void fill() {
        throw Standard_OutOfMemory("Standard_MMgrRaw::Allocate(): malloc failed");
    }
};

TEST(CadMeshLimitDeathTest, OutOfMemoryWhereNoHandlerCanCatchItStillFailsTheInput) {
    EXPECT_EXIT(
        {
            cad::end_on_uncaught_out_of_memory(cad::kExitNotWritten);
            FillsWhenDestroyed filler;
        },
        testing::ExitedWithCode(cad::kExitNotWritten), "cad_export: out of memory");
}

const std::string kFineSetting[] = {"--linear-deflection", "0.002", "--angular-deflection",
                                    "0.006"};

TEST(CadMeshLimit, AMeshEstimatedTooLargeIsRefusedBeforeMeshing) {
    ScratchDir dir;
    const std::string output = dir.file("as1.rdscene");
    // The fine setting would take the mesher some 20 GB.
    std::vector<std::string> fine = {gmsh_demo("as1-tu-203.stp.gz"), "-o", output};
    fine.insert(fine.end(), std::begin(kFineSetting), std::end(kFineSetting));
    ProgramRun run = run_program(fine);
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    EXPECT_NE(run.err.find("meshing at linear deflection 0.002 and angular deflection 0.006 would "
                           "make about 2.79e+07 triangles, more than the 20000000 allowed "
                           "(--max-triangles"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(dir.entries().empty());
    // The limit is the user's: below the default setting's estimate, the default is refused too.
    run = run_program({gmsh_demo("as1-tu-203.stp.gz"), "-o", output, "--max-triangles", "1000"});
    EXPECT_EQ(run.status, cad::kExitInputRefused) << run.err;
    EXPECT_NE(run.err.find("more than the 1000 allowed"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(CadMeshLimit, ALimitAboveTheEstimateChangesNoByte) {
    ScratchDir dir;
    const std::string input = gmsh_demo("as1-tu-203.stp.gz");
    ASSERT_EQ(cad_export({input, "-q", "-o", dir.file("default.rdscene")}), 0);
    ASSERT_EQ(
        cad_export({input, "-q", "-o", dir.file("limited.rdscene"), "--max-triangles", "100000"}),
        0);
    EXPECT_EQ(read_text(dir.file("default.rdscene")), read_text(dir.file("limited.rdscene")));
}

TEST(CadMeshLimit, TheLimitIsAWholeNumberAboveZero) {
    for (const char* value : {"0", "-5", "1e6", "2.5", "", "100000000001", "many"}) {
        ProgramRun run = run_program({gmsh_demo("as1-tu-203.stp.gz"), "--max-triangles", value});
        EXPECT_EQ(run.status, cad::kExitUsage) << value;
        EXPECT_NE(run.err.find("--max-triangles needs a whole number from 1 to 100000000000"),
                  std::string::npos)
            << value << ": " << run.err;
    }
}

}  // namespace
}  // namespace cad_test
