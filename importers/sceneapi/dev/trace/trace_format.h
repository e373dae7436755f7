// The fields of a trace line for each exported function: what the recorder writes and what
// sceneapi_replay reads. Inputs are listed in the order of the function's parameters; the
// fields a call hands back (identifiers, texts in host buffers, the result) are marked as such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace sceneapi::trace {

enum class Kind {
    wide,         // const kiv_wchar*: a string of UTF-16 units, or null
    narrow,       // const char*: a string (UTF-8), an array of bytes (any other bytes), or null
    u32,          // unsigned int
    i32,          // int
    f32,          // float
    f64,          // double
    boolean,      // bool
    f32x3,        // const float*, three values, or null
    f64x16,       // const double*, sixteen values, or null
    f32s,         // const float* whose count is the next field: the values read, or null
    u32s,         // const unsigned* likewise
    i32s,         // const int* likewise
    count,        // int: the count of the array before it
    id_out,       // unsigned*: null, or the value after the call (with "<key>_in" before it)
    bool_out,     // bool*: null, or the value after the call
    version_out,  // char[4] filled by the call: null, or the text written
    error_out,    // char* of the next field's size: null, or the text written on failure
    freed_text,   // char* handed back: null, the line that returned it, or "foreign"
    ignored,      // not recorded (openFile's unused pointer); replayed as null
};

enum class Result { none, i32, text };

struct Field {
    std::string_view key;
    Kind kind;
};

constexpr std::size_t kMaxFields = 15;

// The forms both sides of a trace agree on beyond the table: the NaN written as plain "nan"
// (the quiet NaN the C library makes), the suffix of an identifier's value before the call, and
// the text of a freed pointer that the library never handed out.
constexpr std::uint32_t kQuietNanF32 = 0x7fc00000;
constexpr std::uint64_t kQuietNanF64 = 0x7ff8000000000000;
constexpr std::string_view kBeforeCallSuffix = "_in";
constexpr std::string_view kForeignText = "foreign";

// The lines of a trace: the first names the format, then each call is a line of its inputs
// written before the call runs, and a call that hands something back is followed by a line of
// what it handed back. A trace without the first line is of format 1, where one line written
// when the call returned held both.
constexpr int kFormatMajor = 2;
constexpr int kFormatMinor = 1;
constexpr std::string_view kFormatKey = "trace_format";
constexpr std::string_view kCallKey = "call";
constexpr std::string_view kReturnedKey = "returned";
// A line of its own, {"check":"<message>"}: a problem the check mode found in the call after it
// (minor version 1); readers skip it.
constexpr std::string_view kCheckKey = "check";
constexpr std::string_view kResultKey = "result";

struct Function {
    std::string_view name;
    Result result;
    // A call that only stores its values in the node under construction (the element calls,
    // millions of them in a large mesh) leaves its line in the buffer; before every other call
    // the lines are handed to the operating system, so that the trace of a host that crashes
    // inside the library ends with the call that crashed.
    bool buffered;
    std::size_t field_count;
    Field fields[kMaxFields];
};

namespace detail {
constexpr Field wide(std::string_view k) { return {k, Kind::wide}; }
constexpr Field narrow(std::string_view k) { return {k, Kind::narrow}; }
constexpr Field u32(std::string_view k) { return {k, Kind::u32}; }
constexpr Field i32(std::string_view k) { return {k, Kind::i32}; }
constexpr Field f32(std::string_view k) { return {k, Kind::f32}; }
constexpr Field f64(std::string_view k) { return {k, Kind::f64}; }
constexpr Field boolean(std::string_view k) { return {k, Kind::boolean}; }
constexpr Field of(std::string_view k, Kind kind) { return {k, kind}; }
}  // namespace detail

// clang-format off
inline constexpr Function kFunctions[] = {
#define SCENEAPI_TRACE_FN(name, result, buffered, n, ...) {name, Result::result, buffered, n, {__VA_ARGS__}}
    SCENEAPI_TRACE_FN("openFile", i32, false, 6, detail::wide("path"), detail::of("unused", Kind::ignored),
                      detail::u32("up"), detail::f32("scale"), detail::wide("camera"), detail::u32("file_id")),
    SCENEAPI_TRACE_FN("closeFile", none, false, 0),
    SCENEAPI_TRACE_FN("disconnect", none, false, 0),
    SCENEAPI_TRACE_FN("getVersion", none, false, 1, detail::of("buffer4", Kind::version_out)),
    SCENEAPI_TRACE_FN("setProgress", none, false, 2, detail::wide("name"), detail::f32("fraction")),
    SCENEAPI_TRACE_FN("freeMemory", none, false, 1, detail::of("text", Kind::freed_text)),
    SCENEAPI_TRACE_FN("beginTriangleObject", none, false, 1, detail::wide("name")),
    SCENEAPI_TRACE_FN("addVertex", none, true, 3, detail::f32("x"), detail::f32("y"), detail::f32("z")),
    SCENEAPI_TRACE_FN("addNormal", none, true, 3, detail::f32("x"), detail::f32("y"), detail::f32("z")),
    SCENEAPI_TRACE_FN("addUV", none, true, 2, detail::f32("u"), detail::f32("v")),
    SCENEAPI_TRACE_FN("addTriangle", none, true, 3, detail::u32("a"), detail::u32("b"), detail::u32("c")),
    SCENEAPI_TRACE_FN("addNormalIndex", none, true, 3, detail::u32("a"), detail::u32("b"), detail::u32("c")),
    SCENEAPI_TRACE_FN("addUVIndex", none, true, 3, detail::u32("a"), detail::u32("b"), detail::u32("c")),
    SCENEAPI_TRACE_FN("setTriangleObjectFlags", none, false, 1, detail::u32("flags")),
    SCENEAPI_TRACE_FN("endTriangleObject", none, false, 2, detail::of("id", Kind::id_out), detail::boolean("place")),
    SCENEAPI_TRACE_FN("beginNURBSObject", none, false, 1, detail::wide("name")),
    SCENEAPI_TRACE_FN("setKnotDomain", none, false, 4, detail::f64("umin"), detail::f64("umax"),
                      detail::f64("vmin"), detail::f64("vmax")),
    SCENEAPI_TRACE_FN("setOrderUV", none, false, 2, detail::i32("u"), detail::i32("v")),
    SCENEAPI_TRACE_FN("addUKnot", none, true, 1, detail::f64("k")),
    SCENEAPI_TRACE_FN("addVKnot", none, true, 1, detail::f64("k")),
    SCENEAPI_TRACE_FN("addControlPoint", none, true, 4, detail::f64("x"), detail::f64("y"), detail::f64("z"),
                      detail::f64("w")),
    SCENEAPI_TRACE_FN("endNURBSObject", none, false, 2, detail::of("id", Kind::id_out), detail::boolean("place")),
    SCENEAPI_TRACE_FN("beginTrim", none, false, 0),
    SCENEAPI_TRACE_FN("addTrimCurve", none, false, 2, detail::u32("edge_count"), detail::u32("inside")),
    SCENEAPI_TRACE_FN("setTrimDomain", none, false, 2, detail::f64("min"), detail::f64("max")),
    SCENEAPI_TRACE_FN("setTrimOrder", none, false, 1, detail::u32("order")),
    SCENEAPI_TRACE_FN("addTrimNumKnots", none, false, 1, detail::u32("count")),
    SCENEAPI_TRACE_FN("addTrimKnot", none, true, 1, detail::f64("k")),
    SCENEAPI_TRACE_FN("addTrimControlPoint", none, true, 3, detail::f64("u"), detail::f64("v"), detail::f64("w")),
    SCENEAPI_TRACE_FN("endTrim", none, false, 0),
    SCENEAPI_TRACE_FN("beginInstanceObject", none, false, 1, detail::wide("name")),
    SCENEAPI_TRACE_FN("setInstanceId", none, false, 1, detail::i32("id")),
    SCENEAPI_TRACE_FN("endInstanceObject", none, false, 0),
    SCENEAPI_TRACE_FN("beginGroup", none, false, 1, detail::wide("name")),
    SCENEAPI_TRACE_FN("endGroup", none, false, 0),
    SCENEAPI_TRACE_FN("setFlags", none, false, 1, detail::u32("flags")),
    SCENEAPI_TRACE_FN("setAttribute", none, false, 2, detail::narrow("name"), detail::narrow("value")),
    SCENEAPI_TRACE_FN("transform", none, false, 1, detail::of("m16", Kind::f64x16)),
    SCENEAPI_TRACE_FN("addPointLight", none, false, 3, detail::wide("name"), detail::f32("power"),
                      detail::of("rgb", Kind::f32x3)),
    SCENEAPI_TRACE_FN("addIesLight", none, false, 2, detail::wide("name"), detail::wide("ies_path")),
    SCENEAPI_TRACE_FN("addLineLight", none, false, 4, detail::wide("name"), detail::f32("power"),
                      detail::f32("width"), detail::f32("height")),
    SCENEAPI_TRACE_FN("beginCamera", none, false, 1, detail::wide("name")),
    SCENEAPI_TRACE_FN("setCamera", none, false, 11, detail::f32("px"), detail::f32("py"), detail::f32("pz"),
                      detail::f32("dx"), detail::f32("dy"), detail::f32("dz"), detail::f32("ux"),
                      detail::f32("uy"), detail::f32("uz"), detail::boolean("orthographic"), detail::f32("fov")),
    SCENEAPI_TRACE_FN("endCamera", none, false, 0),
    SCENEAPI_TRACE_FN("beginAnimation", none, false, 4, detail::wide("name"), detail::f32("start"),
                      detail::f32("duration"), detail::boolean("interpolate")),
    SCENEAPI_TRACE_FN("setFolder", none, false, 1, detail::wide("folder")),
    SCENEAPI_TRACE_FN("addFrame", none, false, 2, detail::u32("time_stamp"), detail::of("m16", Kind::f64x16)),
    SCENEAPI_TRACE_FN("endAnimation", none, false, 0),
    SCENEAPI_TRACE_FN("addFrameDeformable", none, false, 15, detail::u32("frame"),
                      detail::of("vertices", Kind::f32s), detail::of("nv", Kind::count),
                      detail::of("triangles", Kind::u32s), detail::of("nt", Kind::count),
                      detail::of("normals", Kind::f32s), detail::of("nn", Kind::count),
                      detail::of("normal_indices", Kind::u32s), detail::of("nni", Kind::count),
                      detail::of("uvs", Kind::f32s), detail::of("nuv", Kind::count),
                      detail::of("uv_indices", Kind::u32s), detail::of("nuvi", Kind::count),
                      detail::u32("material"), detail::u32("flags")),
    SCENEAPI_TRACE_FN("insertDeformableAnimation", none, false, 6, detail::narrow("name"), detail::f32("start"),
                      detail::f32("duration"), detail::of("stamps", Kind::i32s), detail::of("count", Kind::count),
                      detail::u32("flags")),
    SCENEAPI_TRACE_FN("setDiffuse", none, false, 5, detail::u32("n"), detail::wide("name"), detail::f32("r"),
                      detail::f32("g"), detail::f32("b")),
    SCENEAPI_TRACE_FN("setPlastic", none, false, 5, detail::u32("n"), detail::wide("name"), detail::f32("r"),
                      detail::f32("g"), detail::f32("b")),
    SCENEAPI_TRACE_FN("setMetal", none, false, 5, detail::u32("n"), detail::wide("name"), detail::f32("r"),
                      detail::f32("g"), detail::f32("b")),
    SCENEAPI_TRACE_FN("setGlass", none, false, 5, detail::u32("n"), detail::wide("name"), detail::f32("r"),
                      detail::f32("g"), detail::f32("b")),
    SCENEAPI_TRACE_FN("setEmissive", none, false, 2, detail::u32("n"), detail::wide("name")),
    SCENEAPI_TRACE_FN("setGeneric", none, false, 8, detail::u32("n"), detail::wide("name"), detail::wide("texture"),
                      detail::boolean("blend"), detail::wide("bump"), detail::f32("r"), detail::f32("g"),
                      detail::f32("b")),
    SCENEAPI_TRACE_FN("setMaterial", none, false, 1, detail::u32("n")),
    SCENEAPI_TRACE_FN("connectToRaydeck", i32, false, 11, detail::wide("model"),
                      detail::of("error", Kind::error_out), detail::i32("error_size"), detail::u32("up"),
                      detail::f32("scale"), detail::u32("min_major"), detail::u32("max_major"),
                      detail::boolean("any_instance"), detail::wide("camera"), detail::u32("id"),
                      detail::narrow("host_version")),
    SCENEAPI_TRACE_FN("probeRayDeck", i32, false, 5, detail::wide("model"), detail::u32("min_major"),
                      detail::u32("max_major"), detail::boolean("any_instance"),
                      detail::of("model_loaded", Kind::bool_out)),
    SCENEAPI_TRACE_FN("findResourcePath", text, false, 1, detail::i32("major")),
#undef SCENEAPI_TRACE_FN
};
// clang-format on

constexpr std::size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];
static_assert(kFunctionCount == 60, "one entry per exported function");

// The index of a function by name, for use at compile time; kFunctionCount when there is none.
constexpr std::size_t index_of(std::string_view name) {
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        if (kFunctions[i].name == name) return i;
    }
    return kFunctionCount;
}

// The position of a function's field by its key, for use at compile time; the function's
// field count when it has no field of that key.
constexpr std::size_t field_of(std::size_t function, std::string_view key) {
    const Function& f = kFunctions[function];
    for (std::size_t i = 0; i < f.field_count; ++i) {
        if (f.fields[i].key == key) return i;
    }
    return f.field_count;
}

// Whether a field of that kind hands something back through its pointer.
constexpr bool is_output(Kind kind) {
    return kind == Kind::id_out || kind == Kind::bool_out || kind == Kind::version_out ||
           kind == Kind::error_out;
}

// Whether a function hands anything back, so that its call is followed by a line of its own.
constexpr bool hands_back(const Function& f) {
    if (f.result != Result::none) return true;
    for (std::size_t i = 0; i < f.field_count; ++i) {
        if (is_output(f.fields[i].kind)) return true;
    }
    return false;
}

// Whether a parameter of type T can stand in a field of that kind, where the host's text units
// are of type Wide (checked at compile time by the recorder and the replay).
template <typename T, typename Wide>
constexpr bool accepts(Kind kind) {
    switch (kind) {
        case Kind::wide:
            return std::is_same_v<T, const Wide*>;
        case Kind::narrow:
            return std::is_same_v<T, const char*>;
        case Kind::u32:
            return std::is_same_v<T, unsigned>;
        case Kind::i32:
        case Kind::count:
            return std::is_same_v<T, int>;
        case Kind::f32:
            return std::is_same_v<T, float>;
        case Kind::f64:
            return std::is_same_v<T, double>;
        case Kind::boolean:
            return std::is_same_v<T, bool>;
        case Kind::f32x3:
        case Kind::f32s:
            return std::is_same_v<T, const float*>;
        case Kind::f64x16:
            return std::is_same_v<T, const double*>;
        case Kind::u32s:
            return std::is_same_v<T, const unsigned*>;
        case Kind::i32s:
            return std::is_same_v<T, const int*>;
        case Kind::id_out:
            return std::is_same_v<T, unsigned*>;
        case Kind::bool_out:
            return std::is_same_v<T, bool*>;
        case Kind::version_out:
        case Kind::error_out:
        case Kind::freed_text:
            return std::is_same_v<T, char*>;
        case Kind::ignored:
            return std::is_same_v<T, void*>;
    }
    return false;
}

// Whether parameters of these types, in this order, are the fields of function F.
template <std::size_t F, typename Wide, typename... A>
constexpr bool matches() {
    static_assert(F < kFunctionCount, "not an exported function");
    if (sizeof...(A) != kFunctions[F].field_count) return false;
    std::size_t i = 0;
    return ((accepts<A, Wide>(kFunctions[F].fields[i++].kind)) && ... && true);
}

// A host buffer for a failure text larger than this is refused when replaying: no export writes
// a text of that size, and a trace must not make the replay allocate without bound.
constexpr int kMaxErrorBuffer = 1 << 24;

}  // namespace sceneapi::trace
