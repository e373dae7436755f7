// A front end over a recording scene API, or over the real text writer, for node tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "kivsceneapi_oo.h"
#include "recording_api.h"
#include "writer_capture.h"

namespace node_tests {

// The parts' lines one after another, for expected sequences built from shared pieces.
inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The greeting of the front end is dropped, so `lines()` holds only what the test wrote.
struct RecordedScene {
    testing_support::RecordingApi api;
    testing_support::StubFactory factory{&api};
    kiv::kivSceneapi_oo fe{&factory};

    RecordedScene() { api.lines.clear(); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(api.lines);
        return out;
    }
};

// The real writer, indented as the file factory makes it; `text()` holds what followed the
// greeting.
struct WrittenScene {
    testing_support::WriterCapture capture;
    testing_support::StubFactory factory{&capture.api()};
    kiv::kivSceneapi_oo fe{&factory};
    std::size_t start = capture.text().size();

    std::string text() { return capture.text().substr(start); }
};

}  // namespace node_tests
