// The replay's steps, made into functions of the test's own: getVersion's buffer has room past
// its four bytes, and a call that writes there is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_api.h"
#include "replayer.h"
#include "trace_reader.h"

using sceneapi::replay::HostApi;
using sceneapi::replay::Replayer;

namespace {

HostApi library_functions() {
    HostApi api;
#define SCENEAPI_TEST_FUNCTION(name) api.name = &::name;
    SCENEAPI_REPLAY_FUNCTIONS(SCENEAPI_TEST_FUNCTION)
#undef SCENEAPI_TEST_FUNCTION
    return api;
}

void SCENEAPI_CALL five_bytes(char* buffer) { std::memcpy(buffer, "1.9\0!", 5); }

// Replays a getVersion call and its returned line; what the replay reports, or "".
std::string replay_get_version(void(SCENEAPI_CALL* get_version)(char*)) {
    HostApi api = library_functions();
    api.getVersion = get_version;
    auto replayer = Replayer::create(api, "");
    sceneapi::trace::TraceCall call, returned;
    std::string error;
    EXPECT_TRUE(
        sceneapi::trace::read_trace_line(R"({"call":"getVersion","buffer4":""})", call, error));
    sceneapi::trace::LineKind kind;
    EXPECT_TRUE(sceneapi::trace::read_trace_line(R"({"returned":"getVersion","buffer4":"1.9"})",
                                                 returned, kind, error));
    std::string what;
    if (replayer->replay(call, 2, what) != Replayer::Outcome::same) return what;
    return replayer->check(returned, what) == Replayer::Outcome::same ? "" : what;
}

}  // namespace

TEST(ReplaySteps, GetVersionIsOfferedRoomPastItsFourBytesAndAWriteThereIsReported) {
    EXPECT_EQ(replay_get_version(&::getVersion), "");
    EXPECT_EQ(replay_get_version(&five_bytes), "buffer4: the call wrote past its 4 bytes");
}
