// The command line of cad_export: options, one scene per input, messages and the exit status.
#pragma once

#include <string>
#include <vector>

namespace cad {

// The exit statuses; an interrupt by signal N ends the run with 128 + N.
constexpr int kExitComplete = 0;      // every scene written completely
constexpr int kExitNotWritten = 1;    // a scene could not be written (or only in part)
constexpr int kExitUsage = 2;         // a mistake on the command line
constexpr int kExitFacesLeftOut = 3;  // written, but faces were left out (each named)
constexpr int kExitInputRefused = 4;  // an input was refused or could not be read

// Runs cad_export with the arguments after the program name; the process exit status.
int run_cli(const std::vector<std::string>& args);

}  // namespace cad
