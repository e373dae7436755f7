/*
 * Opens a scene, closes it at once and checks the whole file piece by piece. Only the banner is
 * matched by pattern, because it carries a build time; the text before and after it is compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sceneapi_wrapper.h"
#include "test_files.h"

using testing_support::ScratchDir;

namespace {

// The result points into s, which must outlive the call that uses it.
const kiv_wchar* w(const std::u16string& s) {
    return reinterpret_cast<const kiv_wchar*>(s.c_str());
}

const char* const kModuleLines =
    "load \"kivrtopt.so\" {\n"
    " \"import_mode\" on,\n"
    " \"import_merge_groups\" off,\n"
    " \"import_merge_objects\" off,\n"
    " \"import_up_vector\" 1,\n"
    " \"meter_scale\" 0.001,\n"
    " \"import_keep_original\" on,\n"
    " \"import_center_geometry\" on,\n"
    " \"import_snap_to_ground\" on,\n"
    " \"import_adjust_camera\" on,\n"
    " \"import_adjust_environment\" on,\n"
    " \"ext\" off,\n"
    "}\n";

}  // namespace

TEST(OpenFile, EmptySceneIsHeaderBannerVersionAndModule) {
    ScratchDir dir;
    const auto path = testing_support::host_text((dir / "empty.rds").string());
    ASSERT_EQ(openFile(w(path), nullptr, 1, 0.001f, w(u""), 0), 0);
    closeFile();

    const std::string text = testing_support::read_file(dir / "empty.rds");
    const std::string head =
        "//---quorin:dal:7---\n"
        "//---import:dal:1---\n"
        "//---id:1---\n"
        "// This is a RayDeck scene file\n"
        "\n";
    // Stops here on a mismatch, since the substr below throws if the text is shorter than the
    // head.
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string rest = text.substr(head.size());
    const std::regex banner(
        "#print \"RayDeck SceneApi oo 11\\.3\\.0  \\(built [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d "
        "\\d\\d:\\d\\d:\\d\\d \\d{4}\\)\"\n");
    std::smatch match;
    // match_continuous ties the match to the start of rest; otherwise a banner further down would
    // pass, and match.length() would cut at the wrong place.
    ASSERT_TRUE(std::regex_search(rest, match, banner, std::regex_constants::match_continuous))
        << rest;
    EXPECT_EQ(rest.substr(match.length()), std::string("version 9\n\n") + kModuleLines);
}
