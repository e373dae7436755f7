#include <iostream>

#include "commands.h"
#include "output_file.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The scene's bytes and a glTF or picture on the standard streams go in blocks.
    std::ios::sync_with_stdio(false);
    tool::remove_unfinished_output_on_interrupt();
    return inspect::run_inspect(args, std::cin, std::cout, std::cerr);
}
