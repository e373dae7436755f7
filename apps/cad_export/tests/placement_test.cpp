// One part placed many times: a single definition placed by instance, each placement once.
#include <gtest/gtest.h>

#include "cad_files.h"
#include "placement_assembly.h"

namespace cad_test {
namespace {

TEST(CadPlacements, OnePartPlacedManyTimesIsDefinedOnce) {
    ScratchDir dir;
    const std::string input = dir.file("placed.step");
    ASSERT_TRUE(write_placement_assembly(input, 250));
    const ProgramRun run =
        run_program({input, "-o", dir.file("placed.rdscene")}, dir.file("stdout.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string said = read_text(dir.file("stdout.txt"));
    EXPECT_NE(said.find("1 parts, 250 placements, 6 faces"), std::string::npos) << said;
}

}  // namespace
}  // namespace cad_test
