// The scene file's form is the file factory's to choose: a writer it hands out writes indented
// text with its arrays as text, whoever drives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LightFileFactory.h"
#include "kivscene_api.h"
#include "test_files.h"

using testing_support::read_file;
using testing_support::ScratchDir;

TEST(FileFactory, WritesIndentedTextWithTextArraysFromTheStart) {
    ScratchDir dir;
    const auto path = dir / "scene.rds";
    {
        kiv::LightFileFactory factory(path.u8string());
        kivScene_api& api = *factory.get_api();
        api.begin_object("o", true);
        api.begin_geometry("triangles");
        const std::int32_t triangles[3] = {0, 1, 2};
        const ArrayValue array{triangles, 3};
        api.set_parameter("triangles", PT_ARRAY | PT_INT, &array);
        api.end_geometry();
        api.end_object();
        factory.close();
    }
    EXPECT_EQ(read_file(path),
              "object \"o\" {\n"
              " geometry \"triangles\" {\n"
              "  \"triangles\" [ 0,1,2 ] ,\n"
              " }\n"
              "}\n");
}
