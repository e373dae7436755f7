/*
 * Forwards the nodes' typed calls to the scene API obtained from the factory. Each set_parameter
 * overload pairs a value's address with the matching PT_ type, and the array setters meet in
 * send_array(), which wraps pointer and count in one ArrayValue. Object and shader identifiers
 * come from two separate counters that restart whenever a scene API is set. Nodes that need calls
 * not offered here fetch the raw interface through scene_api() and must check it for null.
 */
#include "kivsceneapi_oo.h"

#include <stdexcept>

#include "kivbuild_stamp.h"
#include "kivlightnode.h"

namespace kiv {

namespace {
// Sent once during the greeting; it is separate from the SCENEAPI_VERSION numbers shown in the
// banner.
constexpr std::int32_t kSceneInterfaceVersion = 9;
}  // namespace

// initialize() calls the virtual set_scene_api() while the base is still being constructed, so
// this class's version runs even if a derived class overrides it.
kivSceneapi_oo::kivSceneapi_oo(LightFactory* factory) : factory_(factory) { initialize(); }

kivSceneapi_oo::~kivSceneapi_oo() = default;

std::string kivSceneapi_oo::banner() {
    return "RayDeck SceneApi oo " + std::to_string(SCENEAPI_VERSION_MAJOR) + "." +
           std::to_string(SCENEAPI_VERSION_MINOR) + "." + std::to_string(SCENEAPI_VERSION_PATCH) +
           "  (built " + build_stamp() + ")";
}

void kivSceneapi_oo::initialize() {
    // A null factory is treated like a factory without a scene API: the front end stays usable but
    // silent.
    kivScene_api* api = factory_ ? factory_->get_api() : nullptr;
    set_scene_api(api);
    if (!api_) return;
    factory_->attach(this);
    api_->print(banner().c_str());
    api_->set_version(kSceneInterfaceVersion);
}

// Restarts both counters, so the next object and shader identifiers are 1 again. The attach,
// banner and version calls belong to initialize() and are not repeated here.
void kivSceneapi_oo::set_scene_api(kivScene_api* api) {
    api_ = api;
    shader_counter_ = 0;
    object_counter_ = 0;
}

// Without a scene API the forwarding operations do nothing: callers never use such a front end,
// and doing nothing keeps a misuse from crashing the host.
std::uint32_t kivSceneapi_oo::next_id() {
    // Counting up first makes 1 the first identifier. The counter advances even without a scene
    // API, so callers still get distinct numbers.
    ++object_counter_;
    if (api_) api_->id(object_counter_);
    return object_counter_;
}

// The node does the work by calling back into this front end. There is no check for a scene API
// here, so a node that uses scene_api() has to make its own, as the materials and modules do.
void kivSceneapi_oo::add_node(LightNode& node) { node.emit(*this); }

void kivSceneapi_oo::progress(const std::string& name, float fraction) {
    if (api_) api_->progress(name.c_str(), fraction);
}

void kivSceneapi_oo::begin_group(const std::string& name) {
    if (api_) api_->begin_group(name.c_str(), true);
}

void kivSceneapi_oo::end_group() {
    if (api_) api_->end_group();
}

std::uint32_t kivSceneapi_oo::begin_shader(const std::string& type) {
    ++shader_counter_;
    if (api_) api_->begin_shader_with_id(type.c_str(), static_cast<std::int32_t>(shader_counter_));
    return shader_counter_;
}

void kivSceneapi_oo::end_shader() {
    if (api_) api_->end_shader();
}

// Without this overload a string literal would silently pick the bool one, because C++ prefers the
// built-in pointer-to-bool conversion over constructing a std::string. It throws even when there
// is no scene API.
void kivSceneapi_oo::set_parameter(const std::string&, const char*) {
    throw std::invalid_argument("const char * are deprecated");
}

void kivSceneapi_oo::set_parameter(const std::string& name, const std::string& value) {
    if (api_) api_->set_parameter(name.c_str(), PT_STRING, value.c_str());
}

void kivSceneapi_oo::set_parameter(const std::string& name, const kivColor& value) {
    if (api_) api_->set_parameter(name.c_str(), PT_COLOR, &value);
}

void kivSceneapi_oo::set_parameter(const std::string& name, const kivVector& value) {
    if (api_) api_->set_parameter(name.c_str(), PT_VECTOR, &value);
}

void kivSceneapi_oo::set_parameter(const std::string& name, double value) {
    if (api_) api_->set_parameter(name.c_str(), PT_DOUBLE, &value);
}

void kivSceneapi_oo::set_parameter(const std::string& name, float value) {
    if (api_) api_->set_parameter(name.c_str(), PT_FLOAT, &value);
}

void kivSceneapi_oo::set_parameter(const std::string& name, int value) {
    // The scene API receives an address, so the value is first put into a variable of fixed 32-bit
    // width.
    const std::int32_t v = value;
    if (api_) api_->set_parameter(name.c_str(), PT_INT, &v);
}

void kivSceneapi_oo::set_parameter(const std::string& name, bool value) {
    const std::int32_t v = value ? 1 : 0;
    if (api_) api_->set_parameter(name.c_str(), PT_BOOL, &v);
}

void kivSceneapi_oo::send_array(const std::string& name, std::int32_t type, const void* data,
                                std::size_t count) {
    // Holds only a pointer to the caller's data, which must stay valid during the call. The count
    // is in elements, not bytes, and must fit in 32 bits.
    const ArrayValue value{data, static_cast<std::uint32_t>(count)};
    if (api_) api_->set_parameter(name.c_str(), type, &value);
}

void kivSceneapi_oo::set_array(const std::string& name, const std::vector<kivMatrix>& values) {
    send_array(name, PT_ARRAY | PT_MATRIX, values.data(), values.size());
}

void kivSceneapi_oo::set_array(const std::string& name, const std::vector<int>& values) {
    send_array(name, PT_ARRAY | PT_INT, values.data(), values.size());
}

void kivSceneapi_oo::set_array(const std::string& name, const std::vector<std::uint32_t>& values) {
    set_array(name, values.data(), values.size());
}

void kivSceneapi_oo::set_array(const std::string& name, const std::uint32_t* values,
                               std::size_t count) {
    send_array(name, PT_ARRAY | PT_INT, values, count);
}

void kivSceneapi_oo::set_array(const std::string& name, const std::vector<float>& values) {
    set_array(name, values.data(), values.size());
}

void kivSceneapi_oo::set_array(const std::string& name, const float* values, std::size_t count) {
    send_array(name, PT_ARRAY | PT_FLOAT, values, count);
}

void kivSceneapi_oo::set_array(const std::string& name, const std::vector<double>& values) {
    send_array(name, PT_ARRAY | PT_DOUBLE, values.data(), values.size());
}

void kivSceneapi_oo::set_vec3_array(const std::string& name, const std::vector<float>& values) {
    set_vec3_array(name, values.data(), values.size());
}

void kivSceneapi_oo::set_vec3_array(const std::string& name, const float* values,
                                    std::size_t count) {
    // PT_COLOR elements are three floats each, so the scalar count is divided: 9 floats are sent
    // as 3 elements, and so are 10.
    send_array(name, PT_ARRAY | PT_COLOR, values, count / 3);
}

// Takes the non-replacing route, so despite its name it ends in the scene API's transform(), not
// its set_transform().
void kivSceneapi_oo::set_transform(const kivMatrix& m) { set_transform(m, false); }

void kivSceneapi_oo::set_transform(const kivMatrix& m, bool replace) {
    if (!api_) return;
    if (replace) {
        api_->set_transform(m);
    } else {
        api_->transform(m);
    }
}

void kivSceneapi_oo::set_flags(unsigned int flags) {
    if (api_) api_->flags(flags);
}

kivScene_api* kivSceneapi_oo::scene_api() { return api_; }

void kivSceneapi_oo::print(const std::string& text) {
    if (api_) api_->print(text.c_str());
}

void kivSceneapi_oo::error(const std::string& text) {
    if (api_) api_->error(text.c_str());
}

}  // namespace kiv
