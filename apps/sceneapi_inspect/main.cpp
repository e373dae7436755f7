/*
 * Passes the arguments after the program name to run_inspect and returns its status.
 */
#include <iostream>

#include "commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return inspect::run_inspect(args, std::cout, std::cerr);
}
