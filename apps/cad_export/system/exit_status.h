// The exit statuses of cad_export, which the command line, the results of a batch and the report
// share.
#pragma once

namespace cad {

// An interrupt by signal N ends the run with 128 + N.
constexpr int kExitComplete = 0;      // every scene written completely
constexpr int kExitNotWritten = 1;    // a scene could not be written (or only in part)
constexpr int kExitUsage = 2;         // a mistake on the command line
constexpr int kExitFacesLeftOut = 3;  // written, but faces were left out (each named)
constexpr int kExitInputRefused = 4;  // an input was refused or could not be read

}  // namespace cad
