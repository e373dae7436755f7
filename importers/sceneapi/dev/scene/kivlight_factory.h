// The factory interface through which the front end obtains its scene API. Unlike the scene
// interface it never crosses to another compiler: factories are ours and owned through it.
#pragma once

class kivScene_api;

namespace kiv {

class kivSceneapi_oo;

// Hands out a scene API, is told when a front end starts driving it, and ends its use.
class LightFactory {
  public:
    virtual ~LightFactory() = 0;
    // The factory's scene API, or null; the factory keeps ownership.
    virtual kivScene_api* get_api() = 0;
    // Called once by the front end right after get_api returned a scene API.
    virtual void attach(kivSceneapi_oo* front_end) = 0;
    // Ends the use of the scene API; the destructors of the factories run it.
    virtual void close() = 0;
};

inline LightFactory::~LightFactory() = default;

}  // namespace kiv
