// Writes a STEP assembly that places one box N times, for timing cad_export on many placements:
//   cad_placement_assembly N out.step
#include <cstdio>
#include <cstdlib>

#include "placement_assembly.h"

int main(int argc, char** argv) {
    const long count = argc == 3 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (count < 1 || count > 10000000) {
        std::fputs("usage: cad_placement_assembly N out.step (N from 1 to 10000000)\n", stderr);
        return 2;
    }
    if (!cad_test::write_placement_assembly(argv[2], static_cast<int>(count))) {
        std::fprintf(stderr, "cad_placement_assembly: %s could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
