// cad_export --preview: the picture of the one scene written, at the size asked, and its
// refusals where there is no single scene file to draw.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "cad_files.h"
#include "cli.h"
#include "scene_text.h"

namespace cad_test {
namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return picture;
    png.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.width = int(png.width);
        picture.height = int(png.height);
    }
    return picture;
}

// The share of pixels unlike the background, which changes only from row to row: a row's
// leftmost pixel is background, as the view frames the model with a margin.
double drawn_share(const Picture& p) {
    std::size_t drawn = 0;
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row = &p.rgb[std::size_t(3 * y * p.width)];
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(row[3 * x + c]) - int(row[c])) > 20) {
                    ++drawn;
                    break;
                }
    }
    return double(drawn) / double(p.width * p.height);
}

TEST(CadPreview, DrawsTheSceneWrittenAtTheSizeAsked) {
    ScratchDir dir;
    const ProgramRun run =
        run_program({"-o", dir.file("screw.rdscene"), "--preview", dir.file("screw.png"),
                     "--preview-size", "160x96", occ_data("step/screw.step")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(is_scene(dir.file("screw.rdscene")));
    const Picture picture = read_png(dir.file("screw.png"));
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 96);
    EXPECT_GT(drawn_share(picture), 0.05);
}

TEST(CadPreview, IsRefusedWithoutOneSceneFile) {
    ScratchDir dir;
    const std::string screw = occ_data("step/screw.step"), png = dir.file("p.png");
    const std::vector<std::vector<std::string>> refused = {
        {"--preview", png, "-o", "-", screw},
        {"--preview", png, "--live", "model", screw},
        {"--preview", png, screw, occ_data("step/linkrods.step")},
        {"--preview", png, "--output-dir", dir.file("out"), screw},
        {"--preview", png, "-r", dir.path().u8string()},
        {"--preview", png, "--preview-size", "8x8", screw},
        {"--preview", "-", "-o", dir.file("s.rdscene"), screw},
        {"--preview-size", "64x64", screw},
    };
    for (const auto& args : refused) {
        const ProgramRun run = run_program(args);
        EXPECT_EQ(run.status, cad::kExitUsage) << args[2] << "\n" << run.err;
        EXPECT_NE(run.err.find("--preview"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(dir.entries().empty());
    // The picture never goes over the input.
    write_text(dir.file("copy.step"), read_text(screw));
    const ProgramRun over =
        run_program({"--preview", dir.file("copy.step"), dir.file("copy.step")});
    EXPECT_EQ(over.status, cad::kExitNotWritten) << over.err;
    EXPECT_EQ(read_text(dir.file("copy.step")), read_text(screw));
}

// A picture that cannot be written fails the run with the system's reason; the scene stays.
TEST(CadPreview, AFailedWriteOfThePictureIsAFailureWithItsReason) {
    ScratchDir dir;
    const ProgramRun run = run_program(
        {"-o", dir.file("screw.rdscene"), "--preview", "/dev/full", occ_data("step/screw.step")});
    EXPECT_EQ(run.status, cad::kExitNotWritten) << run.err;
    EXPECT_NE(run.err.find("cad_export: cannot write /dev/full: No space left on device"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(is_scene(dir.file("screw.rdscene")));
}

}  // namespace
}  // namespace cad_test
