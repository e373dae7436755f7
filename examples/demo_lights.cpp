#include "demo_parts.h"

namespace demo {

void write_lights_camera_animation() {}

}  // namespace demo
