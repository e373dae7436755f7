// Faults of the scene-file path, each checked against the same scene written without the fault:
// what the host sees, and that nothing written before the fault is lost or changed.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "host_state.h"
#include "kivlog.h"
#include "registry_fixture.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"
#include "test_files.h"

using testing_support::read_file;
using testing_support::ScratchDir;

namespace {

using testing_support::Wide;

int open_scene(const std::string& path) {
    return openFile(Wide(path), nullptr, 1, 0.001f, Wide("cam"), 7);
}

// Starts from nothing: no scene, every node holder empty.
void reset_library() {
    closeFile();
    sceneapi::host() = sceneapi::HostState{};
}

void material_three() { setPlastic(3, Wide("Red"), 1, 0, 0); }

void begin_mesh() {
    beginTriangleObject(Wide("part"));
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
}

unsigned end_mesh() {
    setMaterial(3);
    unsigned id = 0;
    endTriangleObject(&id, true);
    return id;
}

// The reference scene: a material, two meshes and a group.
void write_scene() {
    material_three();
    begin_mesh();
    end_mesh();
    beginGroup(Wide("g"));
    begin_mesh();
    end_mesh();
    endGroup();
}

std::string reference_scene(const ScratchDir& dir) {
    reset_library();
    const std::string path = (dir / "reference.rds").string();
    EXPECT_EQ(open_scene(path), 0);
    write_scene();
    closeFile();
    return read_file(path);
}

}  // namespace

#ifndef _WIN32
TEST(FileFaults, FullDiskIsReportedAndTheNextSceneIsWhole) {
    ScratchDir dir;
    const std::string expected = reference_scene(dir);
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        // The scene before the full disk is closed whole when the next open replaces it.
        ASSERT_EQ(open_scene((dir / "before.rds").string()), 0);
        write_scene();
        ASSERT_EQ(open_scene("/dev/full"), 0);
        write_scene();
        closeFile();
    }
    EXPECT_EQ(read_file(dir / "before.rds"), expected);
    EXPECT_NE(read_file(dir / "stderr.txt").find("could not close file"), std::string::npos);

    ASSERT_EQ(open_scene((dir / "after.rds").string()), 0);
    write_scene();
    closeFile();
    EXPECT_EQ(read_file(dir / "after.rds"), expected);
}

// A truncated scene is also worth a line in the log: a windowed host shows no standard error.
TEST(FileFaults, FullDiskIsLogged) {
    kiv::Output2FILE::reset();
    const testing_support::RegistryFixture registry(
        testing_support::RegistryFixture::fixture_text("roots_equal.reg"));
    const std::filesystem::path log =
        registry.root() / "user" / "RayDeck 11" / "resources" / "sceneapi.log";
    ScratchDir dir;
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        ASSERT_EQ(open_scene("/dev/full"), 0);
        write_scene();
        closeFile();
    }
    kiv::Output2FILE::reset();
    EXPECT_NE(read_file(log).find(" ERROR:  closeFile: could not close file\n"), std::string::npos)
        << read_file(log);
    // With the path and the system's reason, as getErrorText gives it.
    EXPECT_NE(read_file(log).find(" ERROR:  closeFile: could not close file \"/dev/full\": No "
                                  "space left on device\n"),
              std::string::npos)
        << read_file(log);
}
#endif

// A mesh far larger than the stream's buffer, so that the first scene still has text to write
// when the second one opens.
void write_large_mesh() {
    beginTriangleObject(Wide("large"));
    for (int i = 0; i < 30000; ++i) addVertex(static_cast<float>(i), 0.5f, 0.25f);
    for (unsigned i = 0; i + 2 < 30000; i += 3) addTriangle(i, i + 1, i + 2);
    unsigned id = 0;
    endTriangleObject(&id, true);
}

// Opening the file that the open scene is writing, however its path is spelt: the file holds
// what a fresh open of that path writes, nothing of the first scene.
TEST(FileFaults, ReopeningTheOpenFileGivesAFreshScene) {
    ScratchDir dir;
    const std::string path = (dir / "scene.rds").string();
    const std::string expected = reference_scene(dir);
    for (const std::string& again : {path, (dir / "." / "scene.rds").string()}) {
        reset_library();
        ASSERT_EQ(open_scene(path), 0);
        write_large_mesh();
        ASSERT_EQ(open_scene(again), 0);
        write_scene();
        closeFile();
        EXPECT_EQ(read_file(path), expected) << again;
    }
}

// The first scene is complete in its own file when a second file opens.
TEST(FileFaults, OpeningAnotherFileCompletesTheFirst) {
    ScratchDir dir;
    reset_library();
    ASSERT_EQ(open_scene((dir / "first.rds").string()), 0);
    write_large_mesh();
    closeFile();
    const std::string first = read_file(dir / "first.rds");

    ASSERT_EQ(open_scene((dir / "again.rds").string()), 0);
    write_large_mesh();
    ASSERT_EQ(open_scene((dir / "second.rds").string()), 0);
    closeFile();
    EXPECT_EQ(read_file(dir / "again.rds"), first);
}

// A material belongs to its scene: a node begun in one scene and ended in the next is written
// with its default material, exactly as if the host had never given it one.
TEST(FileFaults, MaterialOfTheClosedSceneIsNotUsedInTheNext) {
    struct Case {
        const char* name;
        std::function<void()> end_scene;
    };
    const Case cases[] = {
        {"closeFile", [] { closeFile(); }},
        {"disconnect", [] { disconnect(); }},
        {"no close", [] {}},
    };
    ScratchDir dir;
    const std::string next = (dir / "next.rds").string();
    auto mesh_and_surface = [] {
        begin_mesh();
        beginNURBSObject(Wide("patch"));
        setKnotDomain(0, 1, 0, 1);
        setOrderUV(2, 2);
        for (double k : {0.0, 0.0, 1.0, 1.0}) {
            addUKnot(k);
            addVKnot(k);
        }
        for (int i = 0; i < 4; ++i) addControlPoint(i % 2, i / 2, 0, 1);
    };
    auto end_both = [] {
        unsigned id = 0;
        endTriangleObject(&id, true);
        endNURBSObject(&id, true);
    };

    reset_library();
    ASSERT_EQ(open_scene(next), 0);
    mesh_and_surface();
    end_both();
    closeFile();
    const std::string expected = read_file(next);
    ASSERT_EQ(expected.find("Red"), std::string::npos);

    for (const Case& c : cases) {
        reset_library();
        ASSERT_EQ(open_scene((dir / "first.rds").string()), 0);
        material_three();
        mesh_and_surface();
        setMaterial(3);
        c.end_scene();
        ASSERT_EQ(open_scene(next), 0);
        end_both();
        closeFile();
        EXPECT_EQ(read_file(next), expected) << c.name;
    }
}

// The failed open changes nothing: the open file, its material table, its identifiers and the
// mesh under construction all carry on as if the call had not been made.
TEST(FileFaults, UnopenablePathKeepsTheWholeOpenScene) {
    ScratchDir dir;
    const std::string expected = reference_scene(dir);
    reset_library();
    const std::string path = (dir / "kept.rds").string();
    ASSERT_EQ(open_scene(path), 0);
    material_three();
    begin_mesh();
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        EXPECT_EQ(open_scene((dir / "no such folder" / "x.rds").string()), -1);
        EXPECT_EQ(open_scene(dir.path().string()), -1);  // a folder
    }
    EXPECT_EQ(end_mesh(), 1u);
    beginGroup(Wide("g"));
    begin_mesh();
    EXPECT_EQ(end_mesh(), 2u);
    endGroup();
    closeFile();
    EXPECT_EQ(read_file(path), expected);
    const std::string report = read_file(dir / "stderr.txt");
    EXPECT_NE(
        report.find("could not open file: \"" + (dir / "no such folder" / "x.rds").string() + "\""),
        std::string::npos)
        << report;
}

// Calls the host never makes in that order: before any scene, on empty holders, with null
// pointers. Each leaves the scene written after (or around) it byte for byte as without it.
struct OutOfOrder {
    const char* name;
    std::function<void()> call;
    bool inside_scene;  // also harmless between the nodes of an open scene
};

class OutOfOrderCalls : public testing::TestWithParam<OutOfOrder> {};

TEST_P(OutOfOrderCalls, ChangeNothingWritten) {
    ScratchDir dir;
    const std::string expected = reference_scene(dir);
    const OutOfOrder& c = GetParam();

    reset_library();
    c.call();  // no scene open, every holder empty
    closeFile();
    const std::string path = (dir / "scene.rds").string();
    ASSERT_EQ(open_scene(path), 0);
    material_three();
    begin_mesh();
    end_mesh();
    if (c.inside_scene) c.call();
    beginGroup(Wide("g"));
    begin_mesh();
    end_mesh();
    if (c.inside_scene) c.call();
    endGroup();
    closeFile();
    EXPECT_EQ(read_file(path), expected);
}

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(EveryCall, OutOfOrderCalls,
                         testing::Values(
                             // Frame.
                             OutOfOrder{"closeFile", [] { closeFile(); }, false},
                             OutOfOrder{"disconnect", [] { disconnect(); }, false},
                             OutOfOrder{"getVersion", [] { getVersion(nullptr); }, true},
                             OutOfOrder{"setProgress", [] { setProgress(Wide("p"), 0.5f); }, false},
                             OutOfOrder{"freeMemory", [] { freeMemory(nullptr); }, true},
                             // Meshes, surfaces, trims and instances with empty holders.
                             OutOfOrder{"mesh calls",
                                        [] {
                                            addVertex(1, 2, 3);
                                            addNormal(0, 0, 1);
                                            addUV(0, 1);
                                            addTriangle(0, 1, 2);
                                            addNormalIndex(0, 0, 0);
                                            addUVIndex(0, 0, 0);
                                            setTriangleObjectFlags(4);
                                            unsigned id = 0;
                                            endTriangleObject(&id, true);
                                            endTriangleObject(nullptr, false);
                                        },
                                        true},
                             OutOfOrder{"surface calls",
                                        [] {
                                            setKnotDomain(0, 1, 0, 1);
                                            setOrderUV(2, 2);
                                            addUKnot(0);
                                            addVKnot(0);
                                            addControlPoint(0, 0, 0, 1);
                                            unsigned id = 0;
                                            endNURBSObject(&id, true);
                                        },
                                        true},
                             OutOfOrder{"trim calls",
                                        [] {
                                            addTrimCurve(1, 1);
                                            setTrimDomain(0, 1);
                                            setTrimOrder(2);
                                            addTrimNumKnots(2);
                                            addTrimKnot(0);
                                            addTrimControlPoint(0, 0, 1);
                                            endTrim();
                                        },
                                        true},
                             OutOfOrder{"trim without surface",
                                        [] {
                                            beginTrim();
                                            addTrimCurve(1, 1);
                                            endTrim();
                                        },
                                        false},
                             OutOfOrder{"instance calls",
                                        [] {
                                            setInstanceId(1);
                                            endInstanceObject();
                                        },
                                        true},
                             OutOfOrder{"setMaterial unknown", [] { setMaterial(99); }, true},
                             // Writing calls without a scene.
                             OutOfOrder{"structure",
                                        [] {
                                            beginGroup(Wide("early"));
                                            endGroup();
                                            endGroup();
                                            setFlags(1);
                                            setAttribute("a", "b");
                                            setAttribute(nullptr, nullptr);
                                            transform(kIdentity);
                                        },
                                        false},
                             OutOfOrder{"null matrix", [] { transform(nullptr); }, true},
                             OutOfOrder{"lights",
                                        [] {
                                            const float rgb[3] = {1, 1, 1};
                                            addPointLight(Wide("l"), 1, rgb);
                                            addPointLight(Wide("l"), 1, nullptr);
                                            addIesLight(Wide("l"), Wide("x.ies"));
                                            addLineLight(Wide("l"), 1, 1, 1);
                                        },
                                        false},
                             OutOfOrder{"materials",
                                        [] {
                                            setDiffuse(3, Wide("Other"), 0, 1, 0);
                                            setPlastic(3, Wide("Other"), 0, 1, 0);
                                            setMetal(3, Wide("Other"), 0, 1, 0);
                                            setGlass(3, Wide("Other"), 0, 1, 0);
                                            setEmissive(3, Wide("Other"));
                                            setGeneric(3, Wide("Other"), Wide("t.png"), true,
                                                       Wide(""), 1, 1, 1);
                                        },
                                        false},
                             // Camera and animation with empty holders.
                             OutOfOrder{"camera and animation calls",
                                        [] {
                                            setCamera(0, 0, 0, 0, 1, 0, 0, 0, 1, false, 45);
                                            endCamera();
                                            setFolder(Wide("f"));
                                            addFrame(0, kIdentity);
                                            endAnimation();
                                        },
                                        true},
                             OutOfOrder{"deformable animation without scene",
                                        [] {
                                            const int stamps[1] = {0};
                                            insertDeformableAnimation("d", 0, 1, stamps, 1, 0);
                                            insertDeformableAnimation(nullptr, 0, 1, nullptr, -5,
                                                                      0);
                                        },
                                        false}),
                         [](const testing::TestParamInfo<OutOfOrder>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });
