// Models of a real part library whose faces OpenCASCADE's mesher loses or triangulates wrongly, or
// whose surfaces the NURBS path could not take: every face must reach the scene.
#include <gtest/gtest.h>

#include <sstream>

#include "cad_files.h"
#include "part_library.h"
#include "scene_geometry.h"
#include "scene_text.h"

namespace cad_test {
namespace {

struct ExportRun {
    int status = -1;
    std::string messages;
    SceneText scene;
};

ExportRun export_model(const std::string& path, const char* surfaces) {
    ScratchDir dir;
    const std::string scene_path = dir.file("model.rdscene");
    ExportRun run;
    testing::internal::CaptureStderr();
    run.status = cad_export({path, "-o", scene_path, "--surfaces", surfaces});
    run.messages = testing::internal::GetCapturedStderr();
    if (run.status == 0 || run.status == 3) run.scene = read_scene(scene_path);
    return run;
}

const char* const kModels[] = {
    // A face whose holes touch its outer wire: the mesher refuses it.
    "Inductor_THT.3dshapes/L_Radial_D29.8mm_P28.30mm_muRATA_1400series.step",
    // Faces the mesher covers with 13.7 % more area than they have.
    "LED_THT.3dshapes/LED_D10.0mm-3.step",
    // Small discs whose wire runs the wrong way round; trim curves outside the domain.
    "Connector_Dsub.3dshapes/DSUB-15_Male_Vertical_P2.77x2.84mm.step",
    // Trim curves outside the domain and trim loops not closed.
    "Inductor_THT.3dshapes/"
    "L_CommonMode_Toroid_Vertical_L19.3mm_W10.8mm_Px6.35mm_Py15.24mm_Bourns_8100.step",
    // Slivers bounded by two short edges, which the mesher leaves empty; faces 91 and 277, which
    // no mesh brings near their area (27 % of 0.033 mm²).
    "Inductor_THT.3dshapes/"
    "L_CommonMode_Toroid_Vertical_L39.4mm_W20.3mm_Px15.24mm_Py22.86mm_Bourns_8100.step",
};

class PartLibrary : public testing::TestWithParam<const char*> {};

TEST_P(PartLibrary, MeshesEveryFaceWithinOnePercentOfTheExactArea) {
    const std::string path = part_library_model(GetParam());
    SKIP_WITHOUT_PART_LIBRARY(path, GetParam());
    const ExportRun run = export_model(path, "mesh");
    // A face whose closest mesh still misses its area is written, named and counted (exit 3).
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.messages;
    std::istringstream lines(run.messages);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find("; counted as left out"), std::string::npos) << line;
    const TriangleMeasure measure = measure_triangles(run.scene);
    const double exact = exact_area(path);
    EXPECT_NEAR(measure.area / exact, 1.0, 0.01) << measure.area << " of " << exact;
    EXPECT_EQ(measure.vanishing, 0u);
}

TEST_P(PartLibrary, WritesEveryFaceAsASurface) {
    const std::string path = part_library_model(GetParam());
    SKIP_WITHOUT_PART_LIBRARY(path, GetParam());
    const ExportRun run = export_model(path, "nurbs");
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(run.messages.find("left out"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find("meshed instead"), std::string::npos) << run.messages;
}

INSTANTIATE_TEST_SUITE_P(Kicad, PartLibrary, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return test_name(info.param);
                         });

}  // namespace
}  // namespace cad_test
