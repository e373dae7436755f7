// The object-oriented front end through which the host bridge and the scene nodes reach the scene
// interface: it greets the scene API, hands out object and shader identifiers and turns typed
// values into set_parameter calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kivlight_factory.h"
#include "kivscene_api.h"

namespace kiv {

class LightNode;

class kivSceneapi_oo {
  public:
    // Asks the factory for its scene API and, when there is one, greets it. The factory must
    // outlive the front end; the front end owns neither it nor its scene API.
    explicit kivSceneapi_oo(LightFactory* factory);
    kivSceneapi_oo(const kivSceneapi_oo&) = delete;
    kivSceneapi_oo& operator=(const kivSceneapi_oo&) = delete;

    virtual ~kivSceneapi_oo();
    virtual void set_scene_api(kivScene_api* api);
    virtual std::uint32_t next_id();
    virtual void add_node(LightNode& node);
    virtual void progress(const std::string& name, float fraction);
    virtual void begin_group(const std::string& name);
    virtual void end_group();
    virtual std::uint32_t begin_shader(const std::string& type);
    virtual void end_shader();
    // Texts must be passed as std::string: this overload only throws std::invalid_argument.
    virtual void set_parameter(const std::string& name, const char* value);
    virtual void set_parameter(const std::string& name, const std::string& value);
    virtual void set_parameter(const std::string& name, const kivColor& value);
    virtual void set_parameter(const std::string& name, const kivVector& value);
    virtual void set_parameter(const std::string& name, double value);
    virtual void set_parameter(const std::string& name, float value);
    virtual void set_parameter(const std::string& name, int value);
    virtual void set_parameter(const std::string& name, bool value);
    virtual void set_array(const std::string& name, const std::vector<kivMatrix>& values);
    virtual void set_array(const std::string& name, const std::vector<int>& values);
    virtual void set_array(const std::string& name, const std::vector<float>& values);
    virtual void set_array(const std::string& name, const std::vector<double>& values);
    // Three floats per element; a trailing partial element is not sent.
    virtual void set_vec3_array(const std::string& name, const std::vector<float>& values);
    virtual void set_transform(const kivMatrix& m);
    virtual void set_transform(const kivMatrix& m, bool replace);
    virtual void set_flags(unsigned int flags);
    virtual kivScene_api* scene_api();

    void print(const std::string& text);
    void error(const std::string& text);

    // Integer arrays held as unsigned 32-bit values (mesh indices, time stamps) are sent as the
    // same bytes as an int array, without a copy.
    void set_array(const std::string& name, const std::vector<std::uint32_t>& values);
    // The same arrays from any contiguous storage, sent without a copy; `count` counts scalars.
    void set_array(const std::string& name, const std::uint32_t* values, std::size_t count);
    void set_array(const std::string& name, const float* values, std::size_t count);
    void set_vec3_array(const std::string& name, const float* values, std::size_t count);

    // "RayDeck SceneApi oo 11.3.0  (built <time stamp>)".
    static std::string banner();

  private:
    void initialize();
    void send_array(const std::string& name, std::int32_t type, const void* data,
                    std::size_t count);

    kivScene_api* api_ = nullptr;
    LightFactory* factory_ = nullptr;
    std::uint32_t shader_counter_ = 0;
    std::uint32_t object_counter_ = 0;
};

}  // namespace kiv
