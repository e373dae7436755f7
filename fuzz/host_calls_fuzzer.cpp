// Host call sequences: the fuzzer's bytes become a sequence of calls to the exported functions of
// the scene-file path, in any order and with any values, written to a scene file. Every pointer
// the host may pass is sometimes null; a count that goes with a buffer is anything from INT_MIN to
// the buffer's real length, so nothing is read beyond what the host really passed.
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "host_state.h"
#include "kiv_text.h"
#include "sceneapi_wrapper.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxCalls = 4000;

// The scratch folder of this fuzzing process, shared by every input; its own, so that parallel
// fuzzing processes do not meet, and removed when the process ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::random_device random;
        for (;;) {
            path_ = fs::temp_directory_path() /
                    ("sceneapi_host_calls_fuzzer_" + std::to_string(random()));
            if (fs::create_directory(path_)) break;
        }
        fs::create_directory(path_ / "named");
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& scratch() {
    static const ScratchFolder folder;
    return folder.path();
}

// Reads the input front to back, so that a seed can be written call by call: one byte picks a
// choice, numbers are little-endian bit patterns, and a finished input reads as zeros.
class Decoder {
  public:
    Decoder(const std::uint8_t* data, std::size_t size) : data_(data), end_(data + size) {}

    bool more() const { return data_ < end_; }
    std::uint8_t byte() { return more() ? *data_++ : 0; }
    unsigned pick(unsigned count) { return (count <= 256 ? byte() : u16()) % count; }
    bool flag() { return byte() & 1; }
    std::uint16_t u16() {
        const unsigned low = byte();
        return static_cast<std::uint16_t>(low | unsigned(byte()) << 8);
    }
    unsigned uint() {
        const unsigned low = u16();
        return low | unsigned(u16()) << 16;
    }
    int sint() { return static_cast<int>(uint()); }

    // Any bit pattern: NaN, infinities and subnormals come as easily as ordinary values.
    float real32() {
        const std::uint32_t bits = uint();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double real64() {
        if (flag()) return static_cast<double>(real32());
        const std::uint64_t low = uint();
        const std::uint64_t bits = low | std::uint64_t(uint()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Several values, read in order (the arguments of one call are not evaluated in order).
    template <std::size_t N>
    std::array<float, N> reals32() {
        std::array<float, N> v;
        for (float& x : v) x = real32();
        return v;
    }
    template <std::size_t N>
    std::array<double, N> reals64() {
        std::array<double, N> v;
        for (double& x : v) x = real64();
        return v;
    }
    template <std::size_t N>
    std::array<unsigned, N> uints() {
        std::array<unsigned, N> v;
        for (unsigned& x : v) x = uint();
        return v;
    }
    // Three indices: mostly small, now and then any number.
    std::array<unsigned, 3> indices() {
        const unsigned a = pick(16);
        const unsigned b = pick(16);
        return {a, b, flag() ? uint() : pick(16)};
    }

    // A host text: null, short, or now and then longer than the 1023 bytes of a converted text;
    // any UTF-16 units, unpaired surrogates included.
    const kiv_wchar* wide() {
        switch (pick(8)) {
            case 0:
                return nullptr;
            case 1: {
                const std::size_t repeat = 200 + pick(1200);
                std::u16string text(repeat, static_cast<char16_t>(u16()));
                return keep(std::move(text));
            }
            default: {
                const std::size_t length = pick(24);
                std::u16string text;
                for (std::size_t i = 0; i < length && more(); ++i) {
                    const auto unit = static_cast<char16_t>(u16());
                    if (unit == 0) break;
                    text.push_back(unit);
                }
                return keep(std::move(text));
            }
        }
    }

    // A narrow text: null or any bytes up to a NUL.
    const char* narrow() {
        if (pick(6) == 0) return nullptr;
        std::string text;
        for (std::size_t length = pick(64); length > 0 && more(); --length) {
            const char c = static_cast<char>(byte());
            if (c == 0) break;
            text.push_back(c);
        }
        narrow_.push_back(std::move(text));
        return narrow_.back().c_str();
    }

    // A buffer of `T` the host really passes; null now and then.
    template <typename T>
    const T* buffer(std::vector<T>& storage, std::size_t max) {
        if (pick(8) == 0) return nullptr;
        const std::size_t n = pick(static_cast<unsigned>(max + 1));
        storage.resize(n);
        for (T& v : storage) v = element<T>();
        return storage.data();
    }

    // The count the host gives with a buffer of `length` elements: never more than that.
    int count(std::size_t length) {
        switch (pick(6)) {
            case 0:
                return INT_MIN;
            case 1:
                return -1 - static_cast<int>(pick(100));
            case 2:
                return 0;
            case 3:
                return static_cast<int>(pick(static_cast<unsigned>(length + 1)));
            default:
                return static_cast<int>(length);
        }
    }

    const double* matrix(double (&m)[16]) {
        if (pick(6) == 0) return nullptr;
        for (double& v : m) v = pick(3) == 0 ? real64() : static_cast<double>(pick(3));
        return m;
    }

    // A path to open: the null device (mostly: a real file costs more than the scene), a scratch
    // file, a full disk, a folder that is not there, a folder, the standard output, or a file
    // named by the host's own text (any units) in the folder of named files, which is emptied
    // after each input.
    const kiv_wchar* path() {
#ifdef HOST_CALLS_NUMBERED_SCENES
        // For the replay test: every scene is kept, in the working folder, in the order opened.
        const unsigned choice = pick(9);
        (void)choice;
        return keep(kiv::utf8_to_utf16("scene-" + std::to_string(++scenes_opened_) + ".rds"));
#endif
        switch (pick(9)) {
            case 0:
                return keep(kiv::utf8_to_utf16((scratch() / "scene.rds").string()));
            case 1:
                return keep(kiv::utf8_to_utf16("/dev/full"));
            case 2:
                return keep(kiv::utf8_to_utf16((scratch() / "missing" / "x.rds").string()));
            case 3:
                return keep(kiv::utf8_to_utf16(scratch().string()));
            case 4:
                return keep(kiv::utf8_to_utf16("-"));
            case 5: {
                named_files = true;
                std::u16string name = kiv::utf8_to_utf16((scratch() / "named").string() + "/");
                for (std::size_t i = pick(12); i > 0; --i) {
                    const auto unit = static_cast<char16_t>(u16());
                    if (unit != 0 && unit != u'/') name.push_back(unit);
                }
                return keep(std::move(name));
            }
            default:
                return keep(kiv::utf8_to_utf16("/dev/null"));
        }
    }

    bool named_files = false;

  private:
    template <typename T>
    T element() {
        if constexpr (std::is_same_v<T, float>) {
            return pick(4) == 0 ? real32() : static_cast<float>(pick(16));
        } else if constexpr (std::is_same_v<T, int>) {
            return pick(4) == 0 ? sint() : static_cast<int>(pick(64));
        } else {
            // Indices: mostly small, so that some meshes are valid.
            return pick(4) == 0 ? uint() : pick(16);
        }
    }

    const kiv_wchar* keep(std::u16string text) {
        wide_.push_back(std::move(text));
        static_assert(sizeof(kiv_wchar) == sizeof(char16_t), "host texts are UTF-16");
        return reinterpret_cast<const kiv_wchar*>(wide_.back().c_str());
    }

    const std::uint8_t* data_;
    const std::uint8_t* end_;
#ifdef HOST_CALLS_NUMBERED_SCENES
    unsigned scenes_opened_ = 0;
#endif
    // Texts live until the input is done, as the host's would during a call; a deque keeps
    // them in place as more are added.
    std::deque<std::u16string> wide_;
    std::deque<std::string> narrow_;
};

using ColouredMaterial = void(SCENEAPI_CALL*)(unsigned, const kiv_wchar*, float, float, float);

void coloured(Decoder& d, ColouredMaterial set) {
    const unsigned number = d.pick(8);
    const kiv_wchar* name = d.wide();
    const auto c = d.reals32<3>();
    set(number, name, c[0], c[1], c[2]);
}

void call_one(Decoder& d) {
    unsigned id = 0;
    // Where an end call hands back the identifier: null now and then.
    const auto id_out = [&] { return d.pick(8) == 0 ? nullptr : &id; };
    double m[16];
    switch (d.pick(57)) {
        // ---- frame ----
        // A zero byte, the commonest of all, is a cheap call, not a new scene file.
        case 0: {
            char version[4];
            getVersion(d.flag() ? version : nullptr);
            break;
        }
        case 1:
            closeFile();
            break;
        case 2:
            disconnect();
            break;
        case 3: {
            const kiv_wchar* path = d.path();
            const unsigned up = d.uint();
            const float scale = d.real32();
            const kiv_wchar* camera = d.wide();
            openFile(path, nullptr, up, scale, camera, d.uint());
            break;
        }
        case 4: {
            const kiv_wchar* name = d.wide();
            setProgress(name, d.real32());
            break;
        }
        case 5:
            freeMemory(d.flag() ? nullptr : findResourcePath(d.sint()));
            break;
        // ---- meshes ----
        case 6:
            beginTriangleObject(d.wide());
            break;
        case 7: {
            const auto v = d.reals32<3>();
            addVertex(v[0], v[1], v[2]);
        } break;
        case 8: {
            const auto v = d.reals32<3>();
            addNormal(v[0], v[1], v[2]);
        } break;
        case 9: {
            const auto v = d.reals32<2>();
            addUV(v[0], v[1]);
        } break;
        case 10: {
            const auto i = d.indices();
            addTriangle(i[0], i[1], i[2]);
        } break;
        case 11: {
            const auto i = d.indices();
            addNormalIndex(i[0], i[1], i[2]);
        } break;
        case 12: {
            const auto i = d.indices();
            addUVIndex(i[0], i[1], i[2]);
        } break;
        case 13:
            setTriangleObjectFlags(d.uint());
            break;
        case 14: {
            unsigned* out = id_out();
            endTriangleObject(out, d.flag());
        } break;
        // ---- surfaces ----
        case 15:
            beginNURBSObject(d.wide());
            break;
        case 16: {
            const auto v = d.reals64<4>();
            setKnotDomain(v[0], v[1], v[2], v[3]);
        } break;
        case 17: {
            const auto v = d.uints<2>();
            setOrderUV(int(v[0]), int(v[1]));
        } break;
        case 18:
            addUKnot(d.real64());
            break;
        case 19:
            addVKnot(d.real64());
            break;
        case 20: {
            const auto v = d.reals64<4>();
            addControlPoint(v[0], v[1], v[2], v[3]);
        } break;
        case 21: {
            unsigned* out = id_out();
            endNURBSObject(out, d.flag());
        } break;
        // ---- trims ----
        case 22:
            beginTrim();
            break;
        case 23: {
            const auto v = d.uints<2>();
            addTrimCurve(v[0], v[1]);
        } break;
        case 24: {
            const auto v = d.reals64<2>();
            setTrimDomain(v[0], v[1]);
        } break;
        case 25:
            setTrimOrder(d.uint());
            break;
        case 26:
            addTrimNumKnots(d.uint());
            break;
        case 27:
            addTrimKnot(d.real64());
            break;
        case 28: {
            const auto v = d.reals64<3>();
            addTrimControlPoint(v[0], v[1], v[2]);
        } break;
        case 29:
            endTrim();
            break;
        // ---- instances and structure ----
        case 30:
            beginInstanceObject(d.wide());
            break;
        case 31:
            setInstanceId(d.flag() ? d.sint() : static_cast<int>(d.pick(8)));
            break;
        case 32:
            endInstanceObject();
            break;
        case 33:
            beginGroup(d.wide());
            break;
        case 34:
            endGroup();
            break;
        case 35:
            setFlags(d.uint());
            break;
        case 36: {
            const char* name = d.narrow();
            setAttribute(name, d.narrow());
            break;
        }
        case 37:
            transform(d.matrix(m));
            break;
        // ---- lights, camera, animation ----
        case 38: {
            const kiv_wchar* name = d.wide();
            const float power = d.real32();
            float rgb[3] = {d.real32(), d.real32(), d.real32()};
            addPointLight(name, power, d.pick(6) == 0 ? nullptr : rgb);
            break;
        }
        case 39: {
            const kiv_wchar* name = d.wide();
            addIesLight(name, d.wide());
            break;
        }
        case 40: {
            const kiv_wchar* name = d.wide();
            const auto v = d.reals32<3>();
            addLineLight(name, v[0], v[1], v[2]);
            break;
        }
        case 41:
            beginCamera(d.wide());
            break;
        case 42: {
            float v[9];
            for (float& x : v) x = d.real32();
            const bool ortho = d.flag();
            setCamera(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], ortho, d.real32());
            break;
        }
        case 43:
            endCamera();
            break;
        case 44: {
            const kiv_wchar* name = d.wide();
            const float start = d.real32();
            const float duration = d.real32();
            beginAnimation(name, start, duration, d.flag());
            break;
        }
        case 45:
            setFolder(d.wide());
            break;
        case 46: {
            const unsigned stamp = d.uint();
            addFrame(stamp, d.matrix(m));
            break;
        }
        case 47:
            endAnimation();
            break;
        case 48: {
            std::vector<float> vertices, normals, uvs;
            std::vector<unsigned> triangles, normal_indices, uv_indices;
            const unsigned frame = d.uint();
            const float* v = d.buffer(vertices, 36);
            const int nv = d.count(vertices.size());
            const unsigned* t = d.buffer(triangles, 24);
            const int nt = d.count(triangles.size());
            const float* n = d.buffer(normals, 36);
            const int nn = d.count(normals.size());
            const unsigned* ni = d.buffer(normal_indices, 24);
            const int nni = d.count(normal_indices.size());
            const float* uv = d.buffer(uvs, 24);
            const int nuv = d.count(uvs.size());
            const unsigned* ui = d.buffer(uv_indices, 24);
            const int nui = d.count(uv_indices.size());
            const unsigned material = d.pick(8);
            addFrameDeformable(frame, v, nv, t, nt, n, nn, ni, nni, uv, nuv, ui, nui, material,
                               d.uint());
            break;
        }
        case 49: {
            std::vector<int> stamps;
            const char* name = d.narrow();
            const float start = d.real32();
            const float duration = d.real32();
            const int* s = d.buffer(stamps, 32);
            const int count = d.count(stamps.size());
            insertDeformableAnimation(name, start, duration, s, count, d.uint());
            break;
        }
        // ---- materials ----
        case 50:
            coloured(d, setDiffuse);
            break;
        case 51:
            coloured(d, setPlastic);
            break;
        case 52:
            coloured(d, setMetal);
            break;
        case 53:
            coloured(d, setGlass);
            break;
        case 54: {
            const unsigned number = d.pick(8);
            setEmissive(number, d.wide());
            break;
        }
        case 55: {
            const unsigned number = d.pick(8);
            const kiv_wchar* name = d.wide();
            const kiv_wchar* texture = d.wide();
            const bool blend = d.flag();
            const kiv_wchar* bump = d.wide();
            const auto c = d.reals32<3>();
            setGeneric(number, name, texture, blend, bump, c[0], c[1], c[2]);
            break;
        }
        case 56:
            setMaterial(d.flag() ? d.uint() : d.pick(8));
            break;
    }
}

// Leaves nothing of one input for the next: the scene is closed, every holder emptied and the
// files the input named are removed.
void reset_library(bool named_files) {
    closeFile();
    sceneapi::host() = sceneapi::HostState{};
    if (named_files) {
        std::error_code ignored;
        fs::remove_all(scratch() / "named", ignored);
        fs::create_directory(scratch() / "named", ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch();
    // No registry: findResourcePath gives the bare file name.
    static char no_registry[] = "RAYDECK_REGISTRY=/nonexistent/registry.reg";
    putenv(no_registry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decoder d(data, size);
    for (int i = 0; i < kMaxCalls && d.more(); ++i) call_one(d);
    reset_library(d.named_files);
    return 0;
}
