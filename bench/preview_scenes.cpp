// Scenes that load the preview: preview_scenes KIND COUNT OUT.rdscene
//   stacked N   N copies of one triangle in one place (every ray through it crosses all N)
//   soup N      N random triangles, each spanning about half of a unit cube
//   spread N    N small triangles side by side on a square grid
//   placed N    one part of 10,000 triangles (a grid), placed N times side by side
// Written as plain scene text, for timing the preview by hand (/usr/bin/time -v).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

void header(std::FILE* f) {
    std::fputs(
        "load \"kivrtopt.so\" {\n \"import_up_vector\" 1,\n}\n#define material \"M\" {\n"
        " surface \"kiv_plastic_simple\" {\n  \"diffuse\" 0.8 0.6 0.3,\n }\n}\n",
        f);
}

// A grid of cells x cells squares, two triangles each, over [0, size] in x and y at z = 0.
void grid(std::FILE* f, long cells, double size) {
    std::fputs(" geometry \"triangles\" {\n  \"vertices\" [ ", f);
    for (long y = 0; y <= cells; ++y)
        for (long x = 0; x <= cells; ++x)
            std::fprintf(f, "%s%g %g 0", x || y ? "," : "", size * double(x) / double(cells),
                         size * double(y) / double(cells));
    std::fputs(" ] ,\n  \"triangles\" [ ", f);
    for (long y = 0; y < cells; ++y)
        for (long x = 0; x < cells; ++x) {
            long a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            std::fprintf(f, "%s%ld,%ld,%ld,%ld,%ld,%ld", x || y ? "," : "", a, b, d, a, d, c);
        }
    std::fputs(" ] ,\n }\n", f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: preview_scenes stacked|soup|spread|placed COUNT OUT\n");
        return 2;
    }
    std::string kind = argv[1];
    long n = std::atol(argv[2]);
    File f(std::fopen(argv[3], "wb"), &std::fclose);
    if (!f || n < 1) {
        std::fprintf(stderr, "preview_scenes: cannot write %s or bad count\n", argv[3]);
        return 1;
    }
    header(f.get());
    if (kind == "placed") {
        std::fputs("#define object \"part\" {\n id 1\n", f.get());
        grid(f.get(), 70, 1.0);  // 9,800 triangles, near enough 10,000
        std::fputs("}\n", f.get());
        long side = long(std::ceil(std::sqrt(double(n))));
        for (long k = 0; k < n; ++k)
            std::fprintf(f.get(),
                         "group \"g\" {\n transform 1 0 0 %ld 0 1 0 %ld 0 0 1 0 0 0 0 1\n"
                         " object \"p\" {\n  geometry \"instance\" {\n   \"id\" 1,\n  }\n"
                         "  material \"M\"\n }\n}\n",
                         2 * (k % side), 2 * (k / side));
    } else if (kind == "spread") {
        std::fputs("object \"spread\" {\n", f.get());
        grid(f.get(), long(std::ceil(std::sqrt(double(n) / 2))), 100.0);
        std::fputs(" material \"M\"\n}\n", f.get());
    } else if (kind == "stacked" || kind == "soup") {
        std::fputs("object \"stack\" {\n geometry \"triangles\" {\n  \"vertices\" [ ", f.get());
        std::mt19937 random(1);
        std::uniform_real_distribution<double> unit(0, 1);
        if (kind == "stacked")
            std::fputs("0 0 0,1 0 0,0 1 0", f.get());
        else
            for (long k = 0; k < 3 * n; ++k)
                std::fprintf(f.get(), "%s%.4f %.4f %.4f", k ? "," : "", unit(random), unit(random),
                             unit(random));
        std::fputs(" ] ,\n  \"triangles\" [ ", f.get());
        for (long k = 0; k < n; ++k)
            if (kind == "stacked")
                std::fputs(k ? ",0,1,2" : "0,1,2", f.get());
            else
                std::fprintf(f.get(), "%s%ld,%ld,%ld", k ? "," : "", 3 * k, 3 * k + 1, 3 * k + 2);
        std::fputs(" ] ,\n }\n material \"M\"\n}\n", f.get());
    } else {
        std::fprintf(stderr, "preview_scenes: unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (std::fflush(f.get()) != 0 || std::ferror(f.get())) {
        std::fprintf(stderr, "preview_scenes: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
