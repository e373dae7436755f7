#include "demo_parts.h"

namespace demo {

void write_geometry_and_materials() {}

}  // namespace demo
