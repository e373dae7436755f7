// The line reader: the format's first line, the order of call lines and the lines of what calls
// handed back, the line forms a third-party writer may use, and lines of format 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "trace_reader.h"

using sceneapi::trace::index_of;
using sceneapi::trace::kFunctionCount;
using sceneapi::trace::LineKind;
using sceneapi::trace::TraceCall;
using sceneapi::trace::TraceReader;

namespace {

const char* const kFormat =
    R"({"trace_format":"2.0","library":"11.3.0","platform":"linux-x86_64"})";

// Reads the lines in order; the error of the first refused line, or "" when all were read.
std::string read_all(const std::vector<std::string>& lines, TraceReader& reader,
                     std::vector<TraceCall>* calls = nullptr) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TraceCall call;
        LineKind kind;
        std::string error;
        if (!reader.read(lines[i], call, kind, error))
            return "line " + std::to_string(i + 1) + ": " + error;
        if (calls && kind != LineKind::format) calls->push_back(call);
    }
    return "";
}

std::string read_all(const std::vector<std::string>& lines) {
    TraceReader reader;
    return read_all(lines, reader);
}

}  // namespace

TEST(TraceReader, TheFirstLineNamesTheFormatAndANewerMajorIsRefused) {
    EXPECT_EQ(read_all({kFormat, R"({"call":"endGroup"})"}), "");
    EXPECT_EQ(read_all({R"({"trace_format":"2.7","library":"12.0.0","platform":"x","new":[1]})",
                        R"({"call":"endGroup"})"}),
              "");
    EXPECT_EQ(
        read_all({R"({"trace_format":"3.0","library":"12.0.0","platform":"linux-x86_64"})"}),
        "line 1: the trace is of format 3, newer than the formats this reader knows (up to 2)");
    EXPECT_EQ(read_all({R"({"trace_format":"two"})"}),
              "line 1: \"trace_format\": expected \"<major>.<minor>\"");
    // Only as the first line.
    EXPECT_EQ(read_all({kFormat, kFormat}), "line 2: no \"call\" naming the function");
}

// The first line is held to the rules of every line: each member once, the recording library
// and platform as texts; a member a newer minor version adds may hold any value.
TEST(TraceReader, TheFirstLineIsRefusedForAMemberGivenTwiceOrOfTheWrongForm) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {R"({"trace_format":"2.1","library":"11.3.0","platform":"x","trace_format":"3.0"})",
         "line 1: \"trace_format\": given twice"},
        {R"({"trace_format":"2.1","library":"11.3.0","library":"12.0.0","platform":"x"})",
         "line 1: \"library\": given twice"},
        {R"({"trace_format":"2.1","library":5,"platform":"x"})",
         "line 1: \"library\": expected a text"},
        {R"({"trace_format":"2.1","library":"11.3.0","platform":[1]})",
         "line 1: \"platform\": expected a text"},
        {R"({"trace_format":"2.3","library":"11.3.0","platform":"x","new":1,"new":2})",
         "line 1: \"new\": given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read_all({c.line, R"({"call":"endGroup"})"}), c.error);
    }
}

// A newer minor version may add line kinds: a reader of an older one hands them over as unknown
// lines to be skipped. Within the minor versions it knows, a line of an unknown kind is malformed.
TEST(TraceReader, UnknownLineKindsOfANewerMinorVersionAreSkipped) {
    TraceReader reader;
    std::vector<TraceCall> calls;
    std::vector<LineKind> kinds;
    const std::vector<std::string> lines = {
        R"({"trace_format":"2.4","library":"12.0.0","platform":"x"})",
        R"({"note":"a kind of line from a later library","at":[1,{"deep":[2]}]})",
        R"({"call":"endGroup"})"};
    for (const std::string& line : lines) {
        TraceCall call;
        LineKind kind;
        std::string error;
        ASSERT_TRUE(reader.read(line, call, kind, error)) << line << ": " << error;
        kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::format, LineKind::unknown, LineKind::call}));
    // Still one JSON object, and a known kind is still held to its rules.
    EXPECT_EQ(read_all({lines[0], R"({"note":"x")"}), "line 2: not a JSON line");
    EXPECT_EQ(read_all({lines[0], R"(["note"])"}), "line 2: not a JSON object");
    EXPECT_EQ(read_all({lines[0], R"({"call":"endGroup","x":1})"}),
              "line 2: endGroup: \"x\": not a field of endGroup");
    EXPECT_EQ(read_all({R"({"trace_format":"2.1","library":"11.3.0","platform":"x"})",
                        R"({"note":"x"})"}),
              "line 2: no \"call\" naming the function");
    EXPECT_EQ(read_all({R"({"note":"x"})"}), "line 1: no \"call\" naming the function");
}

TEST(TraceReader, ACallThatHandsBackIsFollowedByTheLineOfWhatItHandedBack) {
    TraceReader reader;
    std::vector<TraceCall> calls;
    EXPECT_EQ(read_all({kFormat, R"({"call":"endTriangleObject","id":7,"place":true})",
                        R"({"returned":"endTriangleObject","id":1})",
                        R"({"call":"probeRayDeck","model":"m","min_major":1,"max_major":2,)"
                        R"("any_instance":false,"model_loaded":false})",
                        R"({"returned":"probeRayDeck","result":-1,"model_loaded":true})",
                        R"({"call":"findResourcePath","major":11})"},
                       reader, &calls),
              "");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].fields[0].u32_in, 7u);
    EXPECT_FALSE(calls[0].returned);
    EXPECT_EQ(calls[1].fields[0].u32, 1u);
    EXPECT_TRUE(calls[1].returned);
    EXPECT_EQ(calls[3].result.i32, -1);
    EXPECT_TRUE(calls[3].fields[4].boolean);
    // The trace of a host that stopped inside its last call.
    EXPECT_EQ(reader.awaiting(), index_of("findResourcePath"));

    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{kFormat, R"({"call":"getVersion","buffer4":""})", R"({"call":"endGroup"})"},
         "line 3: the line of what getVersion handed back is missing"},
        {{kFormat, R"({"returned":"openFile","result":0})"},
         "line 2: what openFile handed back, without its call"},
        {{kFormat, R"({"returned":"endGroup"})"}, "line 2: endGroup hands nothing back"},
        {{kFormat, R"({"call":"openFile","path":"a","up":1,"scale":1,"camera":null,"file_id":0})",
          R"({"returned":"openFile"})"},
         "line 3: openFile: \"result\": missing"},
        {{kFormat, R"({"call":"endNURBSObject","id":null,"place":true})",
          R"({"returned":"endNURBSObject","id":1,"place":true})"},
         "line 3: endNURBSObject: \"place\": not a field of what endNURBSObject hands back"},
    };
    for (const auto& [lines, error] : refused) EXPECT_EQ(read_all(lines), error);
}

// What a third-party writer may rely on: members in any order after "call", each once; CRLF and
// a byte order mark; the NaN forms; a float's text read through a double.
TEST(TraceReader, LineFormsOfOtherWriters) {
    TraceCall call;
    std::string error;
    const auto read = [&](const std::string& line) {
        error.clear();
        return sceneapi::trace::read_trace_line(line, call, error);
    };
    ASSERT_TRUE(read(R"({"call":"addVertex","z":3,"x":1,"y":2})")) << error;
    EXPECT_EQ(call.fields[0].f32, 1.0f);
    EXPECT_EQ(call.fields[2].f32, 3.0f);
    EXPECT_TRUE(read("{\"call\":\"endGroup\"}\r"));
    EXPECT_FALSE(read(R"({"x":1,"call":"addVertex","y":2,"z":3})"));
    EXPECT_EQ(error, "no \"call\" naming the function");
    EXPECT_FALSE(read(R"({"call":"addVertex","x":1,"y":2,"z":3,"x":1})"));
    EXPECT_EQ(error, "addVertex: \"x\": given twice");
    EXPECT_FALSE(read(""));
    EXPECT_EQ(error, "not a JSON line");

    ASSERT_TRUE(read(R"({"call":"addUV","u":"-nan","v":"nan:0x7fc00001"})")) << error;
    std::uint32_t u, v;
    std::memcpy(&u, &call.fields[0].f32, 4);
    std::memcpy(&v, &call.fields[1].f32, 4);
    EXPECT_EQ(u, 0xffc00000u);
    EXPECT_EQ(v, 0x7fc00001u);
    // The shortest text of the float 0x15ae43fd, read through a double, rounds to its neighbour;
    // the double's text of the float reads back exactly.
    ASSERT_TRUE(read(R"({"call":"addUV","u":7.038531e-26,"v":7.038530691851209e-26})"));
    std::memcpy(&u, &call.fields[0].f32, 4);
    std::memcpy(&v, &call.fields[1].f32, 4);
    EXPECT_EQ(u, 0x15ae43feu);
    EXPECT_EQ(v, 0x15ae43fdu);

    TraceReader reader;
    LineKind kind;
    EXPECT_TRUE(reader.read(std::string("\xef\xbb\xbf") + kFormat, call, kind, error)) << error;
    EXPECT_EQ(reader.format(), 2);
}

// A trace without the first line is of format 1: one line a call, written when it returned,
// with the identifier before the call as "<key>_in", unpaired surrogates as \u escapes.
TEST(TraceReader, LinesOfFormat1) {
    TraceReader reader;
    std::vector<TraceCall> calls;
    ASSERT_EQ(read_all({R"({"call":"beginGroup","name":"a\ud800b\\\u005c"})",
                        R"({"call":"endTriangleObject","id_in":77,"id":1,"place":false})",
                        R"({"call":"endNURBSObject","id":null,"place":true})",
                        R"({"call":"getVersion","buffer4":"1.9"})"},
                       reader, &calls),
              "");
    EXPECT_EQ(reader.format(), 1);
    EXPECT_EQ(reader.awaiting(), kFunctionCount);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].fields[0].wide, (std::u16string{u'a', 0xd800, u'b', u'\\', u'\\'}));
    EXPECT_TRUE(calls[1].returned);
    EXPECT_EQ(calls[1].fields[0].u32_in, 77u);
    EXPECT_EQ(calls[1].fields[0].u32, 1u);
    EXPECT_TRUE(calls[2].fields[0].null);
    EXPECT_EQ(calls[3].fields[0].bytes, "1.9");
    EXPECT_EQ(read_all({R"({"call":"endTriangleObject","id":1,"place":true})"}),
              "line 1: endTriangleObject: \"id_in\": missing");
}
