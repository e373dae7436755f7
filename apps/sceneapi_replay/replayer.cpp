#include "replayer.h"

#include <cstring>
#include <vector>

#include "kiv_text.h"
#include "scene_paths.h"
#include "sceneapi_wrapper.h"

namespace sceneapi::replay {

// clang-format off
#define SCENEAPI_REPLAY_FUNCTIONS(X)                                                               \
    X(openFile) X(closeFile) X(disconnect) X(getVersion) X(setProgress) X(freeMemory)              \
    X(beginTriangleObject) X(addVertex) X(addNormal) X(addUV) X(addTriangle) X(addNormalIndex)     \
    X(addUVIndex) X(setTriangleObjectFlags) X(endTriangleObject) X(beginNURBSObject)               \
    X(setKnotDomain) X(setOrderUV) X(addUKnot) X(addVKnot) X(addControlPoint) X(endNURBSObject)    \
    X(beginTrim) X(addTrimCurve) X(setTrimDomain) X(setTrimOrder) X(addTrimNumKnots)               \
    X(addTrimKnot) X(addTrimControlPoint) X(endTrim) X(beginInstanceObject) X(setInstanceId)       \
    X(endInstanceObject) X(beginGroup) X(endGroup) X(setFlags) X(setAttribute) X(transform)        \
    X(addPointLight) X(addIesLight) X(addLineLight) X(beginCamera) X(setCamera) X(endCamera)       \
    X(beginAnimation) X(setFolder) X(addFrame) X(endAnimation) X(addFrameDeformable)               \
    X(insertDeformableAnimation) X(setDiffuse) X(setPlastic) X(setMetal) X(setGlass)               \
    X(setEmissive) X(setGeneric) X(setMaterial) X(connectToRaydeck) X(probeRayDeck)                \
    X(findResourcePath)
// clang-format on

struct HostApi {
#define SCENEAPI_REPLAY_MEMBER(name) decltype(&::name) name = nullptr;
    SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_REPLAY_MEMBER)
#undef SCENEAPI_REPLAY_MEMBER
};

namespace {

using trace::index_of;
using trace::Kind;
using trace::TraceCall;
using trace::TraceValue;

const kiv_wchar* wide(const TraceValue& v) {
    static_assert(sizeof(kiv_wchar) == sizeof(char16_t), "host texts are UTF-16");
    return v.null ? nullptr : reinterpret_cast<const kiv_wchar*>(v.wide.c_str());
}

const char* narrow(const TraceValue& v) { return v.null ? nullptr : v.bytes.c_str(); }

// A host array: null stays null; an empty one is still a valid pointer, as the host's was.
template <typename T>
const T* values(const TraceValue& v, const std::vector<T>& data) {
    static const T none{};
    if (v.null) return nullptr;
    return data.empty() ? &none : data.data();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string text_of(const char* text) { return text ? quoted(text) : "null"; }

}  // namespace

std::string numbered_path(const std::string& path, unsigned n) {
    if (n <= 1) return path;
    const auto folder_end = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0 &&
                               (folder_end == std::string::npos || dot > folder_end + 1);
    const std::string suffix = "-" + std::to_string(n);
    return has_extension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix;
}

std::unique_ptr<Replayer> Replayer::create(const std::string& library, std::string out,
                                           bool overwrite, std::string& error) {
    auto lib = HostLibrary::open(library, error);
    if (!lib) {
        error = "the library \"" + library + "\" " + error;
        return nullptr;
    }
    auto api = std::make_unique<HostApi>();
#define SCENEAPI_REPLAY_LOAD(name)                                         \
    api->name = reinterpret_cast<decltype(api->name)>(lib->symbol(#name)); \
    if (!api->name) {                                                      \
        error = "the library \"" + library + "\" does not export " #name;  \
        return nullptr;                                                    \
    }
    SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_REPLAY_LOAD)
#undef SCENEAPI_REPLAY_LOAD
    return std::unique_ptr<Replayer>(
        new Replayer(std::move(lib), std::move(api), std::move(out), overwrite));
}

Replayer::Replayer(std::unique_ptr<HostLibrary> library, std::unique_ptr<HostApi> api,
                   std::string out, bool overwrite)
    : library_(std::move(library)),
      api_(std::move(api)),
      out_(std::move(out)),
      overwrite_(overwrite) {}

Replayer::~Replayer() {
    for (auto& [line, text] : texts_) api_->freeMemory(text);
    // The scene is finished as a host's would be when it unloads the library.
}

bool Replayer::scene_path(const TraceValue& recorded, TraceValue& path, std::string& what) {
    ++opened_;
    if (!out_.empty()) {
        path.wide = kiv::utf8_to_utf16(numbered_path(out_, opened_));
        return true;
    }
    if (recorded.null) {  // the library's own answer to a null path is part of the replay
        path = recorded;
        return true;
    }
    ScenePath chosen = scene_path_in_current_folder(recorded.wide, overwrite_);
    if (!chosen.refusal.empty()) {
        what = std::move(chosen.refusal);
        return false;
    }
    path.wide = std::move(chosen.path);
    note_ = std::move(chosen.note);
    return true;
}

Replayer::Outcome Replayer::replay(const TraceCall& call, std::uint64_t line, std::string& what) {
    const HostApi& a = *api_;
    const TraceValue* v = call.fields;
    const auto differs = [&](const std::string& field, const std::string& got,
                             const std::string& recorded) {
        what = field + " " + got + ", recorded " + recorded;
        return Outcome::different;
    };
    const auto check_result = [&](int got) {
        return got == call.result.i32
                   ? Outcome::same
                   : differs("result", std::to_string(got), std::to_string(call.result.i32));
    };
    const auto ended = [&](void (*end)(unsigned*, bool)) {
        unsigned id = v[0].u32_in;
        end(v[0].null ? nullptr : &id, v[1].boolean);
        if (!v[0].null && id != v[0].u32)
            return differs("id", std::to_string(id), std::to_string(v[0].u32));
        return Outcome::same;
    };
    // One line a function: the recorded fields, in the order of the parameters.
    // clang-format off
    switch (call.function) {
        case index_of("openFile"): {
            TraceValue scene;
            if (!scene_path(v[0], scene, what)) return Outcome::refused;
            return check_result(a.openFile(wide(scene), nullptr, v[2].u32, v[3].f32, wide(v[4]), v[5].u32));
        }
        case index_of("closeFile"): a.closeFile(); break;
        case index_of("disconnect"): a.disconnect(); break;
        case index_of("getVersion"): {
            char buffer[4] = {};
            a.getVersion(v[0].null ? nullptr : buffer);
            const std::string got(buffer, strnlen(buffer, sizeof buffer));
            if (!v[0].null && got != v[0].bytes) return differs("buffer4", quoted(got), quoted(v[0].bytes));
            break;
        }
        case index_of("setProgress"): a.setProgress(wide(v[0]), v[1].f32); break;
        case index_of("freeMemory"): {
            if (v[0].null) {
                a.freeMemory(nullptr);
                break;
            }
            if (v[0].line == 0) break;  // a text the library never handed out: not ours to free
            const auto it = texts_.find(v[0].line);
            if (it == texts_.end()) {
                what = "\"text\": line " + std::to_string(v[0].line) + " handed out no text that is still held";
                return Outcome::malformed;
            }
            a.freeMemory(it->second);
            texts_.erase(it);
            break;
        }
        case index_of("beginTriangleObject"): a.beginTriangleObject(wide(v[0])); break;
        case index_of("addVertex"): a.addVertex(v[0].f32, v[1].f32, v[2].f32); break;
        case index_of("addNormal"): a.addNormal(v[0].f32, v[1].f32, v[2].f32); break;
        case index_of("addUV"): a.addUV(v[0].f32, v[1].f32); break;
        case index_of("addTriangle"): a.addTriangle(v[0].u32, v[1].u32, v[2].u32); break;
        case index_of("addNormalIndex"): a.addNormalIndex(v[0].u32, v[1].u32, v[2].u32); break;
        case index_of("addUVIndex"): a.addUVIndex(v[0].u32, v[1].u32, v[2].u32); break;
        case index_of("setTriangleObjectFlags"): a.setTriangleObjectFlags(v[0].u32); break;
        case index_of("endTriangleObject"): return ended(a.endTriangleObject);
        case index_of("beginNURBSObject"): a.beginNURBSObject(wide(v[0])); break;
        case index_of("setKnotDomain"): a.setKnotDomain(v[0].f64, v[1].f64, v[2].f64, v[3].f64); break;
        case index_of("setOrderUV"): a.setOrderUV(v[0].i32, v[1].i32); break;
        case index_of("addUKnot"): a.addUKnot(v[0].f64); break;
        case index_of("addVKnot"): a.addVKnot(v[0].f64); break;
        case index_of("addControlPoint"): a.addControlPoint(v[0].f64, v[1].f64, v[2].f64, v[3].f64); break;
        case index_of("endNURBSObject"): return ended(a.endNURBSObject);
        case index_of("beginTrim"): a.beginTrim(); break;
        case index_of("addTrimCurve"): a.addTrimCurve(v[0].u32, v[1].u32); break;
        case index_of("setTrimDomain"): a.setTrimDomain(v[0].f64, v[1].f64); break;
        case index_of("setTrimOrder"): a.setTrimOrder(v[0].u32); break;
        case index_of("addTrimNumKnots"): a.addTrimNumKnots(v[0].u32); break;
        case index_of("addTrimKnot"): a.addTrimKnot(v[0].f64); break;
        case index_of("addTrimControlPoint"): a.addTrimControlPoint(v[0].f64, v[1].f64, v[2].f64); break;
        case index_of("endTrim"): a.endTrim(); break;
        case index_of("beginInstanceObject"): a.beginInstanceObject(wide(v[0])); break;
        case index_of("setInstanceId"): a.setInstanceId(v[0].i32); break;
        case index_of("endInstanceObject"): a.endInstanceObject(); break;
        case index_of("beginGroup"): a.beginGroup(wide(v[0])); break;
        case index_of("endGroup"): a.endGroup(); break;
        case index_of("setFlags"): a.setFlags(v[0].u32); break;
        case index_of("setAttribute"): a.setAttribute(narrow(v[0]), narrow(v[1])); break;
        case index_of("transform"): a.transform(values(v[0], v[0].doubles)); break;
        case index_of("addPointLight"): a.addPointLight(wide(v[0]), v[1].f32, values(v[2], v[2].floats)); break;
        case index_of("addIesLight"): a.addIesLight(wide(v[0]), wide(v[1])); break;
        case index_of("addLineLight"): a.addLineLight(wide(v[0]), v[1].f32, v[2].f32, v[3].f32); break;
        case index_of("beginCamera"): a.beginCamera(wide(v[0])); break;
        case index_of("setCamera"):
            a.setCamera(v[0].f32, v[1].f32, v[2].f32, v[3].f32, v[4].f32, v[5].f32, v[6].f32,
                        v[7].f32, v[8].f32, v[9].boolean, v[10].f32);
            break;
        case index_of("endCamera"): a.endCamera(); break;
        case index_of("beginAnimation"):
            a.beginAnimation(wide(v[0]), v[1].f32, v[2].f32, v[3].boolean);
            break;
        case index_of("setFolder"): a.setFolder(wide(v[0])); break;
        case index_of("addFrame"): a.addFrame(v[0].u32, values(v[1], v[1].doubles)); break;
        case index_of("endAnimation"): a.endAnimation(); break;
        case index_of("addFrameDeformable"):
            a.addFrameDeformable(v[0].u32, values(v[1], v[1].floats), v[2].i32,
                                 values(v[3], v[3].uints), v[4].i32, values(v[5], v[5].floats),
                                 v[6].i32, values(v[7], v[7].uints), v[8].i32,
                                 values(v[9], v[9].floats), v[10].i32, values(v[11], v[11].uints),
                                 v[12].i32, v[13].u32, v[14].u32);
            break;
        case index_of("insertDeformableAnimation"):
            a.insertDeformableAnimation(narrow(v[0]), v[1].f32, v[2].f32, values(v[3], v[3].ints),
                                        v[4].i32, v[5].u32);
            break;
        case index_of("setDiffuse"): a.setDiffuse(v[0].u32, wide(v[1]), v[2].f32, v[3].f32, v[4].f32); break;
        case index_of("setPlastic"): a.setPlastic(v[0].u32, wide(v[1]), v[2].f32, v[3].f32, v[4].f32); break;
        case index_of("setMetal"): a.setMetal(v[0].u32, wide(v[1]), v[2].f32, v[3].f32, v[4].f32); break;
        case index_of("setGlass"): a.setGlass(v[0].u32, wide(v[1]), v[2].f32, v[3].f32, v[4].f32); break;
        case index_of("setEmissive"): a.setEmissive(v[0].u32, wide(v[1])); break;
        case index_of("setGeneric"):
            a.setGeneric(v[0].u32, wide(v[1]), wide(v[2]), v[3].boolean, wide(v[4]), v[5].f32,
                         v[6].f32, v[7].f32);
            break;
        case index_of("setMaterial"): a.setMaterial(v[0].u32); break;
        case index_of("connectToRaydeck"): {
            const int size = v[2].i32;
            std::vector<char> error(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
            const int got = a.connectToRaydeck(wide(v[0]), v[1].null ? nullptr : error.data(), size,
                                               v[3].u32, v[4].f32, v[5].u32, v[6].u32, v[7].boolean,
                                               wide(v[8]), v[9].u32, narrow(v[10]));
            if (got != call.result.i32) return check_result(got);
            if (got == -1 && !v[1].null && size > 0) {
                const std::string text(error.data(), strnlen(error.data(), error.size()));
                if (text != v[1].bytes) return differs("error", quoted(text), quoted(v[1].bytes));
            }
            break;
        }
        case index_of("probeRayDeck"): {
            bool loaded = false;
            const int got = a.probeRayDeck(wide(v[0]), v[1].u32, v[2].u32, v[3].boolean,
                                           v[4].null ? nullptr : &loaded);
            if (got != call.result.i32) return check_result(got);
            if (!v[4].null && loaded != v[4].boolean)
                return differs("model_loaded", loaded ? "true" : "false", v[4].boolean ? "true" : "false");
            break;
        }
        case index_of("findResourcePath"): {
            char* text = a.findResourcePath(v[0].i32);
            if (text) texts_[line] = text;
            const bool same = call.result.null ? !text : text && call.result.bytes == text;
            if (!same)
                return differs("result", text_of(text),
                               call.result.null ? "null" : quoted(call.result.bytes));
            break;
        }
        default:
            what = "no replay for this function";
            return Outcome::malformed;
    }
    // clang-format on
    return Outcome::same;
}

}  // namespace sceneapi::replay
