// Where a picture or a glTF goes, as a table of places: never over the scene read (by its name, a
// link or a second name), a failed write is a failure with the system's reason, a link is written
// through and stays, nothing is left beside a finished file; glTF by the name's extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands.h"
#include "tool_runs.h"

namespace {

using inspect_test::inspect;
using inspect_test::kScene;
using inspect_test::Outcome;
using inspect_test::read_file;

namespace fs = std::filesystem;

// A folder of its own for each case, holding scene.rdscene.
struct Folder {
    fs::path path;
    explicit Folder(const std::string& name)
        : path(fs::temp_directory_path() / "sceneapi_inspect_places" / name) {
        fs::remove_all(path);
        fs::create_directories(path);
        std::ofstream(scene(), std::ios::binary) << kScene;
    }
    std::string scene() const { return (path / "scene.rdscene").string(); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::size_t entries() const {
        return std::size_t(std::distance(fs::directory_iterator(path), {}));
    }
};

struct Place {
    const char* what;
    // Makes the place in the folder; the -o name (its extension given for a new file).
    std::function<std::string(const Folder&, const std::string& extension)> make;
    int status;
    const char* message;  // in the standard error stream; "" for none
    // What must hold afterwards, beyond the scene being unchanged.
    std::function<void(const Folder&, const std::string& output)> after;
};

const std::vector<Place>& places() {
    static const std::vector<Place> table = {
        {"the scene itself", [](const Folder& f, const std::string&) { return f.scene(); }, 1,
         "not written over", nullptr},
        {"a link to the scene",
         [](const Folder& f, const std::string& ext) {
             fs::create_symlink("scene.rdscene", f.file("link" + ext));
             return f.file("link" + ext);
         },
         1, "not written over", nullptr},
        {"a second name of the scene",
         [](const Folder& f, const std::string& ext) {
             fs::create_hard_link(f.scene(), f.file("second" + ext));
             return f.file("second" + ext);
         },
         1, "not written over", nullptr},
        {"a full device",
         [](const Folder&, const std::string&) { return std::string("/dev/full"); }, 1,
         "cannot write /dev/full: No space left on device",
         [](const Folder&, const std::string&) {
             EXPECT_TRUE(fs::is_character_file("/dev/full"));
         }},
        {"a folder",
         [](const Folder& f, const std::string& ext) {
             fs::create_directory(f.file("folder" + ext));
             return f.file("folder" + ext);
         },
         1, "is a directory", nullptr},
        {"a folder that does not exist",
         [](const Folder& f, const std::string& ext) { return f.file("absent/out" + ext); }, 1,
         "No such file or directory", nullptr},
        {"a link to another file",
         [](const Folder& f, const std::string& ext) {
             std::ofstream(f.file("target" + ext)) << "old\n";
             fs::create_symlink("target" + ext, f.file("pointer" + ext));
             return f.file("pointer" + ext);
         },
         0, "",
         [](const Folder& f, const std::string& output) {
             EXPECT_TRUE(fs::is_symlink(output));
             const std::string ext = fs::path(output).extension().string();
             EXPECT_GT(fs::file_size(f.file("target" + ext)), 100u);
             EXPECT_EQ(f.entries(), 3u);  // the scene, the link and its target
         }},
        {"a new file", [](const Folder& f, const std::string& ext) { return f.file("new" + ext); },
         0, "",
         [](const Folder& f, const std::string& output) {
             EXPECT_GT(fs::file_size(output), 100u);
             EXPECT_EQ(f.entries(), 2u);  // no temporary file left beside it
         }},
    };
    return table;
}

void expect_places(const std::string& command, const std::string& extension,
                   std::vector<std::string> extra) {
    int n = 0;
    for (const Place& place : places()) {
        SCOPED_TRACE(command + " into " + place.what);
        const Folder folder(command + std::to_string(n++));
        const std::string output = place.make(folder, extension);
        std::vector<std::string> args = {command, folder.scene(), "-o", output};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome r = inspect(args);
        EXPECT_EQ(r.status, place.status) << r.err;
        EXPECT_NE(r.err.find(place.message), std::string::npos) << r.err;
        if (place.status != 0) {
            EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
        }
        EXPECT_EQ(read_file(folder.scene()), kScene);
        if (place.after) place.after(folder, output);
    }
}

TEST(InspectOutputPlaces, PreviewGoesOnlyWhereItMay) {
    expect_places("preview", ".png", {"--size", "32x32"});
}

TEST(InspectOutputPlaces, GltfGoesOnlyWhereItMay) { expect_places("gltf", ".glb", {}); }

// .glb is binary and .gltf text with its buffer inside, in any case; any other name is refused
// before the scene is read.
TEST(InspectOutputPlaces, GltfTakesItsFormFromTheExtension) {
    const Folder folder("extensions");
    struct Name {
        const char* name;
        int status;
        const char* starts;  // the file's first bytes; nullptr: no file
    };
    for (const Name& n :
         {Name{"a.glb", 0, "glTF"}, Name{"B.GLB", 0, "glTF"}, Name{"c.gltf", 0, "{"},
          Name{"d.obj", 2, nullptr}, Name{"e", 2, nullptr}, Name{"f.glb.png", 2, nullptr}}) {
        SCOPED_TRACE(n.name);
        const Outcome r = inspect({"gltf", folder.scene(), "-o", folder.file(n.name)});
        EXPECT_EQ(r.status, n.status) << r.err;
        if (!n.starts) {
            EXPECT_FALSE(fs::exists(folder.file(n.name)));
            EXPECT_NE(r.err.find(".glb"), std::string::npos) << r.err;
            continue;
        }
        const std::string text = read_file(folder.file(n.name));
        EXPECT_EQ(text.rfind(n.starts, 0), 0u) << text.substr(0, 16);
        if (n.starts[0] == '{') {
            EXPECT_NE(text.find("\"uri\": \"data:application/octet-stream;base64,"),
                      std::string::npos);
        }
    }
}

}  // namespace
