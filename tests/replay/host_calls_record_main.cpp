// Runs one input of the host-call fuzzer through the library, outside libFuzzer: with
// SCENEAPI_TRACE set, the calls are recorded, and the scenes stay in the working folder.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_calls_record INPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) return 2;
    LLVMFuzzerInitialize(&argc, &argv);
    return LLVMFuzzerTestOneInput(data.data(), data.size());
}
