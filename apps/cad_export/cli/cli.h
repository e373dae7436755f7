// The command line of cad_export: options, one scene per input, messages and the exit status.
#pragma once

#include <string>
#include <vector>

#include "exit_status.h"

namespace cad {

// Runs cad_export with the arguments after the program name; the process exit status.
int run_cli(const std::vector<std::string>& args);

}  // namespace cad
