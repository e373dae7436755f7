// A front end over a recording scene API, for the operation order that nodes write.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kivsceneapi_oo.h"
#include "recording_api.h"

namespace testing_support {

struct RecordedFrontEnd {
    RecordingApi api;
    StubFactory factory{&api};
    kiv::kivSceneapi_oo fe{&factory};
    // The front end's own greeting comes before anything a test writes.
    const std::size_t start = api.lines.size();

    std::vector<std::string> written() const {
        return {api.lines.begin() + static_cast<std::ptrdiff_t>(start), api.lines.end()};
    }
};

}  // namespace testing_support
