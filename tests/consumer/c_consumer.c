/* A host in C99: writes the small scene to the file named on the command line. Built against the
 * installed package, through pkg-config and inside the library's own build (add_subdirectory). */
#include <stdio.h>
#include <string.h>

#include "small_scene.h"

int main(int argc, char** argv) {
    kiv_wchar path[512];
    size_t n;
    size_t i;
    char version[4];
    if (argc != 2 || (n = strlen(argv[1])) >= sizeof path / sizeof path[0]) {
        fprintf(stderr, "usage: c_consumer SCENE-FILE (an ASCII path)\n");
        return 2;
    }
    for (i = 0; i <= n; ++i) path[i] = (kiv_wchar)(unsigned char)argv[1][i];
    getVersion(version);
    if (write_small_scene(path) != 0) {
        fprintf(stderr, "c_consumer: could not write %s\n", argv[1]);
        return 1;
    }
    printf("c_consumer: wrote %s (scene interface %s)\n", argv[1], version);
    return 0;
}
