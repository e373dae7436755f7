// NURBS conversion spread over threads writes the scene that one thread writes (on a model with
// faces enough to use the threads).
#include <gtest/gtest.h>

#include "cad_files.h"

namespace cad_test {
namespace {

TEST(CadParallelNurbs, WritesTheSceneOfASerialConversion) {
    ScratchDir dir;
    for (const std::string& model : {occ_data("occ/Motor-c.brep")}) {
        ASSERT_EQ(
            cad_export({"-q", "--surfaces", "nurbs", model, "-o", dir.file("threads.rdscene")}), 0);
        ASSERT_EQ(cad_export({"-q", "--surfaces", "nurbs", "--serial", model, "-o",
                              dir.file("one.rdscene")}),
                  0);
        const std::string threads = read_text(dir.file("threads.rdscene"));
        EXPECT_NE(threads.find("nurbs"), std::string::npos) << model;
        EXPECT_EQ(threads, read_text(dir.file("one.rdscene"))) << model;
    }
}

}  // namespace
}  // namespace cad_test
