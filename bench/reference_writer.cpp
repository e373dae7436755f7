/*
 * Writes the scene in one pass through stdio: a fixed head, six mesh arrays, then the instance and
 * its material. write_array alone decides separators and line breaks, while its callers supply
 * just the text of one element. Single writes go unchecked, and success is settled once at the end
 * from the stream's state and the close. The file is compared byte for byte, so uneven blanks and
 * commas in the literals are part of the format.
 */
#include "reference_writer.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace scene_bench {

namespace {

// Covers exits before the explicit close, and drops the result of fclose.
struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The largest finite float. The comparisons against it are strict, so this value itself counts as
// out of range.
constexpr float kFloatMax = 3.4028234663852886e38f;

// The array text form: "[ ", elements separated by ",", a blank after the last, a line break
// after the ninth element and every eighth one after it, then "] ".
template <typename Element>
void write_array(std::FILE* f, const char* name, std::size_t count, Element element) {
    // With no elements the line reads "[ ] ,"; with three it reads "[ 1,2,3 ] ,".
    std::fprintf(f, "  \"%s\" [ ", name);
    for (std::size_t i = 0; i < count; ++i) {
        element(i);
        std::fputc(i + 1 < count ? ',' : ' ', f);
        // Breaks fall after indices 8, 16, 24 and so on; without the lower bound, index 0 would
        // break too. With exactly nine elements the break follows the last one, and the closing
        // bracket starts a new line.
        if (i >= 8 && i % 8 == 0) std::fputs("\n  ", f);
    }
    std::fputs("] ,\n", f);
}

// A whole point is one element: blanks inside it, commas between points, and line breaks counted
// in points. One or two floats left over at the end are not written.
void write_points(std::FILE* f, const char* name, const std::vector<float>& v) {
    write_array(f, name, v.size() / 3, [&](std::size_t i) {
        std::fprintf(f, "%g %g %g", v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    });
}

// Each index is an element of its own, so a line break can fall inside a triangle. Printing is
// signed: 0xFFFFFFFF comes out as -1.
void write_indices(std::FILE* f, const char* name, const std::vector<std::uint32_t>& v) {
    write_array(f, name, v.size(),
                [&](std::size_t i) { std::fprintf(f, "%d", static_cast<std::int32_t>(v[i])); });
}

void write_floats(std::FILE* f, const char* name, const std::vector<float>& v) {
    write_array(f, name, v.size(), [&](std::size_t i) {
        // A NaN fails both comparisons, so it is written as -1 just like the infinities.
        if (v[i] > -kFloatMax && v[i] < kFloatMax) {
            std::fprintf(f, "%g", v[i]);
        } else {
            std::fputs("-1", f);
        }
    });
}

}  // namespace

bool write_reference(const std::string& path, const MeshArrays& mesh, const char* build_stamp) {
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    std::FILE* f = file.get();
    std::fprintf(f,
                 "//---quorin:dal:7---\n"
                 "//---import:dal:1---\n"
                 "//---id:1---\n"
                 "// This is a RayDeck scene file\n"
                 "\n"
                 "#print \"RayDeck SceneApi oo %d.%d.%d  (built %s)\"\n"
                 "version 9\n"
                 "\n"
                 "load \"kivrtopt.so\" {\n"
                 " \"import_mode\" on,\n"
                 " \"import_merge_groups\" off,\n"
                 " \"import_merge_objects\" off,\n"
                 " \"import_up_vector\" %d,\n"
                 " \"meter_scale\" %g,\n"
                 " \"import_keep_original\" on,\n"
                 " \"import_center_geometry\" on,\n"
                 " \"import_snap_to_ground\" on,\n"
                 " \"import_adjust_camera\" on,\n"
                 " \"import_adjust_environment\" on,\n"
                 " \"ext\" off,\n"
                 "}\n"
                 "#define object \"mesh\" {\n"
                 " id %d\n"
                 " flags %d\n"
                 " geometry \"triangles\" {\n",
                 SCENEAPI_VERSION_MAJOR, SCENEAPI_VERSION_MINOR, SCENEAPI_VERSION_PATCH,
                 build_stamp, 1, 0.001f, 1, 0);
    write_points(f, "vertices", mesh.vertices);
    write_indices(f, "triangles", mesh.triangles);
    write_indices(f, "triangles_uv", mesh.uv_indices);
    write_floats(f, "uv_tex", mesh.uvs);
    write_indices(f, "triangles_norm", mesh.normal_indices);
    write_points(f, "normals", mesh.normals);
    // The instance's "id" of 1 refers to the mesh defined above with id 1, so the two arguments
    // have to change together.
    std::fprintf(f,
                 " }\n"
                 "}\n"
                 "object \"mesh\" {\n"
                 " flags %d\n"
                 " geometry \"instance\" {\n"
                 "  \"id\" %d,\n"
                 " }\n"
                 " material \"default\" {\n"
                 "  surface   \"kiv_diffuse\" {\n"
                 "   \"diffuse\" %g %g %g,\n"
                 "  }  \n"
                 "  flags %d\n"
                 " }\n"
                 "}\n",
                 0, 1, 0.75f, 0.5f, 0.5f, 4096);
    // Flushing first brings out errors from data still buffered; ferror stays set after any
    // earlier failed write.
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    // release keeps the unique_ptr from closing the file a second time. fclose stands on the left
    // so that it runs even when writing has failed; a partial file then stays on disk.
    return std::fclose(file.release()) == 0 && written;
}

}  // namespace scene_bench
