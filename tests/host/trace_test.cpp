// The recording of the host's calls: the exact forms of the values on a trace line, what the
// reader makes of them, and the lines the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "test_files.h"
#include "trace_reader.h"

using sceneapi::trace::read_trace_line;
using sceneapi::trace::TraceCall;
using testing_support::ScratchDir;
using testing_support::Wide;

namespace {

// Records the calls made while it lives into a file of its own; lines() ends the trace.
class Recording {
  public:
    // Runs after dir_ is built, so the scratch directory exists when the trace is opened. The
    // check is not a fatal one because a fatal assertion returns from its function with a value,
    // which a constructor cannot do.
    Recording() { EXPECT_TRUE(sceneapi::trace::start((dir_ / "t.jsonl").string())); }
    // Also runs after lines() has already ended the trace, so stop() has to be harmless the second
    // time. It comes before dir_ is destroyed, so the recorder has let go of its file by the time
    // the directory goes.
    ~Recording() { sceneapi::trace::stop(); }

    // The lines after the first, which names the format.
    std::vector<std::string> lines() {
        // Ending the trace first is what makes the reading below complete: the lines of element
        // calls may still be waiting in the buffer. On Windows the file could not even be opened
        // before this.
        sceneapi::trace::stop();
        std::istringstream in(testing_support::read_file(dir_ / "t.jsonl"));
        std::vector<std::string> out;
        std::string line;
        // Takes the format's line out of the stream, so that index 0 of the result is the first
        // recorded call. With an empty file the line stays empty, the check below fails and the
        // result has no lines.
        std::getline(in, line);
        // Searching backwards from position 0 can match only at the start, so this is a test of
        // the prefix; the library's text that follows is left open.
        EXPECT_EQ(line.rfind(R"({"trace_format":"2.1","library":")", 0), 0u) << line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    // The whole text, format line included. It does not end the trace, so it is called after
    // lines() when the buffered lines matter.
    std::string file() const { return testing_support::read_file(dir_ / "t.jsonl"); }
    const ScratchDir& dir() const { return dir_; }

  private:
    ScratchDir dir_;
};

// A refused line fails the test but does not stop it: the caller then goes on with whatever the
// reader left in the call.
TraceCall read(const std::string& line) {
    TraceCall call;
    std::string error;
    EXPECT_TRUE(read_trace_line(line, call, error)) << line << ": " << error;
    return call;
}

// Values are compared by their bits because == is wrong at both ends here: a NaN is unequal to
// itself, and -0.0 equals 0.0. Bits has to be an integer of the size of T, since the copy takes
// sizeof bits bytes from the value.
template <typename T, typename Bits>
Bits bits_of(T value) {
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The way back from bits to a value, for NaNs with a chosen payload: 0xffc00001 is a negative NaN
// whose lowest bit is set, which no literal can express.
float float_of(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double double_of(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

TEST(Trace, FloatsKeepEveryBitIncludingNaNAndInfinities) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each value with its exact text. A whole number has neither fraction nor exponent (16777216),
    // but negative zero keeps its sign and ".0". The NaN of std::nanf("") is plain "nan", while
    // one with other bits carries them. Non-finite values are quoted, as JSON has no numbers for
    // them.
    const std::vector<std::pair<float, std::string>> cases = {
        {0.1f, "0.1"},
        {-0.0f, "-0.0"},
        {std::nanf(""), "\"nan\""},
        {float_of(0xffc00001), "\"nan:0xffc00001\""},
        {inf, "\"inf\""},
        {-inf, "\"-inf\""},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {16777216.0f, "16777216"},
        // The one magnitude of all floats whose shortest text, read as a double and rounded to
        // float, misses: it is written as the double's text.
        {float_of(0x15ae43fd), "7.038530691851209e-26"},
        {float_of(0x95ae43fd), "-7.038530691851209e-26"},
    };
    Recording recording;
    // One call gives one line, so line i belongs to case i. The second argument, 1.5, is exact in
    // binary and keeps the end of each expected line fixed.
    for (const auto& c : cases) addUV(c.first, 1.5f);
    const auto lines = recording.lines();
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], "{\"call\":\"addUV\",\"u\":" + cases[i].second + ",\"v\":1.5}");
        const TraceCall call = read(lines[i]);
        // The text alone does not prove that nothing was lost, so the line is read back and its
        // bits are compared, the sign of zero and the NaN payload included.
        EXPECT_EQ((bits_of<float, std::uint32_t>(call.fields[0].f32)),
                  (bits_of<float, std::uint32_t>(cases[i].first)))
            << lines[i];
    }
}

TEST(Trace, DoublesKeepEveryBit) {
    const std::vector<double> cases = {0.1,
                                       -0.0,
                                       1e300,
                                       std::numeric_limits<double>::denorm_min(),
                                       12345678901234567890.0,
                                       std::nan(""),
                                       double_of(0x7ff0000000000001),
                                       -std::numeric_limits<double>::infinity()};
    Recording recording;
    for (double v : cases) addUKnot(v);
    const auto lines = recording.lines();
    ASSERT_EQ(lines.size(), cases.size());
    // Index 6 is the NaN made from bits: the exponent is all ones and only the lowest bit of the
    // fraction is set. One bit less and it would be infinity, so the bits must be written in full.
    EXPECT_EQ(lines[6], "{\"call\":\"addUKnot\",\"k\":\"nan:0x7ff0000000000001\"}");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ((bits_of<double, std::uint64_t>(read(lines[i]).fields[0].f64)),
                  (bits_of<double, std::uint64_t>(cases[i])))
            << lines[i];
    }
}

TEST(Trace, HostTextsKeepEveryUnitAndNarrowTextsEveryByte) {
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // written in one piece, the "b" would become part of the number after \x.
    const std::u16string lone_high =
        u"a\xd800"
        u"b";
    const std::u16string lone_low_last = u"\xdc00";
    // A valid surrogate pair, quotes, a backslash followed by the plain characters u0041, then a
    // backslash before a lone high surrogate and a newline. The u0041 must come back as those five
    // characters, not as the letter A.
    const std::u16string pair_and_escapes = u"\U0001F600 \"q\" \\u0041 \\\xd801\n";
    Recording recording;
    beginGroup(Wide(lone_high));
    beginGroup(Wide(lone_low_last));
    beginGroup(Wide(pair_and_escapes));
    beginGroup(nullptr);
    // The name is valid UTF-8 and is written as a text; the bytes 0xff and 0xfe cannot occur in
    // UTF-8, so the value becomes a list of numbers, 255 and 254.
    setAttribute("caf\xc3\xa9", "\xff\xfe");
    setAttribute(nullptr, "");
    const auto lines = recording.lines();
    ASSERT_EQ(lines.size(), 6u);
    // A lone surrogate has no valid UTF-8 form, so the whole name turns into a list of its units:
    // 97 is "a", 55296 is 0xd800 and 98 is "b".
    EXPECT_EQ(lines[0], R"({"call":"beginGroup","name":[97,55296,98]})");
    EXPECT_EQ(lines[1], R"({"call":"beginGroup","name":[56320]})");
    EXPECT_EQ(lines[3], R"({"call":"beginGroup","name":null})");
    EXPECT_EQ(lines[4], "{\"call\":\"setAttribute\",\"name\":\"caf\xc3\xa9\",\"value\":[255,254]}");
    EXPECT_EQ(read(lines[0]).fields[0].wide, lone_high);
    EXPECT_EQ(read(lines[1]).fields[0].wide, lone_low_last);
    EXPECT_EQ(read(lines[2]).fields[0].wide, pair_and_escapes);
    EXPECT_TRUE(read(lines[3]).fields[0].null);
    EXPECT_EQ(read(lines[4]).fields[1].bytes, "\xff\xfe");
    // Null and empty are different values on a line: the name was a null pointer, the value an
    // empty text, and the reader must keep them apart.
    EXPECT_TRUE(read(lines[5]).fields[0].null);
    EXPECT_EQ(read(lines[5]).fields[1].bytes, "");
}

TEST(Trace, ArraysAreWhatTheLibraryReadAndNullPointersNull) {
    const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const unsigned triangles[] = {0, 1, 2};
    const double m[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int stamps[] = {0, 40};
    Recording recording;
    // Each pointer is paired with a count that tests another rule. Nine vertices are written in
    // full; a count of -3 or 0 gives an empty list; a null pointer gives null even with a count of
    // 12; and a count of 2 takes only 0 and 1 from an array of three.
    addFrameDeformable(7, vertices, 9, triangles, -3, nullptr, 12, triangles, 2, vertices, 0,
                       nullptr, 0, 1, 2);
    transform(m);
    transform(nullptr);
    insertDeformableAnimation("Flag", 0, 1, stamps, 2, 0);
    const auto lines = recording.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              R"({"call":"addFrameDeformable","frame":7,"vertices":[0,0,0,1,0,0,0,1,0],"nv":9,)"
              R"("triangles":[],"nt":-3,"normals":null,"nn":12,"normal_indices":[0,1],"nni":2,)"
              R"("uvs":[],"nuv":0,"uv_indices":null,"nuvi":0,"material":1,"flags":2})");
    EXPECT_EQ(lines[1], R"({"call":"transform","m16":[1,0,0,5,0,1,0,0,0,0,1,0,0,0,0,1]})");
    EXPECT_EQ(lines[2], R"({"call":"transform","m16":null})");
    // Fields are numbered from 0 in the order of the line, without "call": frame is 0, vertices 1,
    // nv 2, and so on to normal_indices at 7.
    EXPECT_EQ(read(lines[0]).fields[7].uints, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(read(lines[3]).fields[3].ints, (std::vector<std::int32_t>{0, 40}));
}

TEST(Trace, WhatCallsHandBackIsRecordedWithTheirArguments) {
    Recording recording;
    const std::string scene = (recording.dir() / "s.rds").string();
    // Left uninitialised on purpose of the check below: the call line must show an empty text, and
    // "1.9" appears only in the line written after the library has filled the buffer.
    char version[4];
    getVersion(version);
    ASSERT_EQ(openFile(Wide(scene), nullptr, 2, 0.5f, nullptr, 9), 0);
    beginTriangleObject(Wide("m"));
    // A value the library would not hand out here, so that the two lines can be told apart: the
    // call line shows the 77 that went in, the returned line the 1 that came out.
    unsigned id = 77;
    endTriangleObject(&id, false);
    endNURBSObject(nullptr, true);
    char* path = findResourcePath(11);
    freeMemory(path);
    freeMemory(nullptr);
    closeFile();
    const auto lines = recording.lines();
    // Five calls hand something back and take two lines each, which makes ten;
    // beginTriangleObject, the two freeMemory calls and closeFile take one each.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], R"({"call":"getVersion","buffer4":""})");
    EXPECT_EQ(lines[1], R"({"returned":"getVersion","buffer4":"1.9"})");
    // The 27 characters end with the quote that opens the path. The path itself is skipped because
    // the scratch directory decides it.
    EXPECT_EQ(lines[2].substr(0, 27), R"({"call":"openFile","path":")");
    EXPECT_NE(lines[2].find(R"("up":2,"scale":0.5,"camera":null,"file_id":9})"), std::string::npos);
    EXPECT_EQ(lines[3], R"({"returned":"openFile","result":0})");
    EXPECT_EQ(lines[5], R"({"call":"endTriangleObject","id":77,"place":false})");
    EXPECT_EQ(lines[6], R"({"returned":"endTriangleObject","id":1})");
    EXPECT_EQ(lines[7], R"({"call":"endNURBSObject","id":null,"place":true})");
    EXPECT_EQ(lines[8], R"({"returned":"endNURBSObject","id":null})");
    EXPECT_EQ(lines[9], R"({"call":"findResourcePath","major":11})");
    // The line in the file of the call that handed the text out, after the format's line.
    EXPECT_EQ(lines[11], R"({"call":"freeMemory","text":11})");
    EXPECT_EQ(lines[12], R"({"call":"freeMemory","text":null})");
    EXPECT_EQ(read(lines[5]).fields[0].u32_in, 77u);
}

// A call's line is in the file before the call runs, so that the trace of a host that crashes
// inside the library ends with that call; only the element calls' lines wait in the buffer. The
// line of what a call handed back is in the file when the call returns: a trace that ends with a
// call line of such a call is always one of a host that stopped inside it. Only the size can be
// seen while it is written: on Windows the file is shared with nobody.
TEST(Trace, LinesAreWrittenOutBeforeEveryCallButTheElementCalls) {
    Recording recording;
    // Asks for the size without opening the file, so it works while the recorder still holds it.
    const auto size = [&] { return std::filesystem::file_size(recording.dir() / "t.jsonl"); };
    const std::string begin_line = "{\"call\":\"beginTriangleObject\",\"name\":\"m\"}\n";
    const std::string later =
        "{\"call\":\"addVertex\",\"x\":1,\"y\":2,\"z\":3}\n"
        "{\"call\":\"endTriangleObject\",\"id\":0,\"place\":true}\n"
        "{\"returned\":\"endTriangleObject\",\"id\":0}\n";  // no scene open
    beginTriangleObject(Wide("m"));
    const auto begun = size();
    addVertex(1, 2, 3);
    // The vertex is recorded but still in the buffer, so the file has not grown.
    EXPECT_EQ(size(), begun);
    unsigned id = 0;
    endTriangleObject(&id, true);
    // The end call pushes out the waiting vertex line together with its own, and its returned line
    // follows before it comes back: the file grows by exactly the three lines of later.
    EXPECT_EQ(size(), begun + later.size());
    // Called for its effect of ending the trace; the lines themselves are not needed, as the
    // offsets below count from the start of the file.
    recording.lines();
    const std::string file = recording.file();
    // Stops the test before the subtraction below could wrap around, which would make substr
    // throw.
    ASSERT_GE(begun, begin_line.size());
    EXPECT_EQ(file.substr(begun - begin_line.size(), begin_line.size()), begin_line);
    EXPECT_EQ(file.substr(begun, later.size()), later);
    // The trace has ended, so this call must leave the file as it is.
    addVertex(4, 5, 6);
    EXPECT_EQ(size(), begun + later.size());
}

TEST(Trace, AnExistingFileIsEmptiedFirst) {
    ScratchDir dir;
    testing_support::write_file(dir / "t.jsonl", "an earlier trace\n");
    EXPECT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    endGroup();
    sceneapi::trace::stop();
    const std::string trace = testing_support::read_file(dir / "t.jsonl");
    EXPECT_EQ(trace.rfind("{\"trace_format\":", 0), 0u) << trace;
    // Should there be no newline, npos + 1 wraps to 0 and the whole text is compared, so the check
    // fails rather than throws.
    EXPECT_EQ(trace.substr(trace.find('\n') + 1), "{\"call\":\"endGroup\"}\n");
}

TEST(TraceReader, RefusesMalformedLines) {
    // Each line with a part of the message it must give. Several sit just past a limit: 4294967296
    // is 2^32, one more than an unsigned holds; 1e39 is finite as a double but too large for a
    // float; 1e309 is too large for a double; and 0x7ff0000000000000 is the pattern of infinity,
    // so it cannot stand as a NaN.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"call":"addVertex","x":1,"y":2)", "not a JSON line"},
        {"", "not a JSON line"},
        {R"(["addVertex"])", "not a JSON object"},
        {R"({"x":1})", "no \"call\""},
        {R"({"call":"addVertexx","x":1,"y":2,"z":3})", "unknown function \"addVertexx\""},
        {R"({"call":"addVertex","x":"1","y":2,"z":3})", "addVertex: \"x\": expected a number"},
        {R"({"call":"addVertex","x":1e39,"y":2,"z":3})", "\"x\": out of range"},
        {R"({"call":"addVertex","x":1,"y":2})", "\"z\": missing"},
        {R"({"call":"addVertex","x":1,"y":2,"z":3,"w":4})", "\"w\": not a field of addVertex"},
        {R"({"call":"addTriangle","a":-1,"b":2,"c":3})", "\"a\": out of range"},
        {R"({"call":"addTriangle","a":4294967296,"b":2,"c":3})", "\"a\": out of range"},
        {R"({"call":"addTriangle","a":1.5,"b":2,"c":3})", "\"a\": expected an integer"},
        {R"({"call":"addUKnot","k":"nan:0x7ff0000000000000"})", "\"k\": the bits are not a NaN"},
        {R"({"call":"addUKnot","k":"NaN"})", "\"k\": expected a number"},
        {R"({"call":"beginGroup","name":5})", "\"name\": expected a text"},
        {R"({"call":"endTriangleObject","place":true})", "\"id\": missing"},
        {R"({"call":"endTriangleObject","id":1,"id":2,"place":true})", "\"id\": given twice"},
        {R"({"call":"addVertex","x":[1],"y":2,"z":3})", "\"x\": expected a number"},
        {R"({"call":"addPointLight","name":"l","power":1,"rgb":[[1],2,3]})", "nested deeper"},
        {R"({"call":"beginGroup","name":[0]})", "\"name\": a unit must be a number from 1"},
        {R"({"call":"beginGroup","name":"a\ud800"})", "not a JSON line"},
        {R"({"call":"addUKnot","k":1e309})", "\"k\": out of range"},
        {R"({"call":"setFlags","flags":null})", "\"flags\": must not be null"},
        {R"({"call":"setAttribute","name":[0],"value":""})", "\"name\": a byte must be"},
        {R"({"call":"transform","m16":[1,2,3]})", "\"m16\": expected 16 numbers"},
        {R"({"call":"insertDeformableAnimation","name":"f","start":0,"duration":1,)"
         R"("stamps":[1,2,3],"count":2147483647,"flags":0})",
         "\"stamps\": 3 values where \"count\" says 2147483647"},
        {R"({"call":"insertDeformableAnimation","name":"f","start":0,"duration":1,)"
         R"("stamps":[1],"count":-5,"flags":0})",
         "\"stamps\": 1 values where \"count\" says -5"},
        {R"({"call":"connectToRaydeck","model":"m","error":"","error_size":2000000000,"up":1,)"
         R"("scale":1,"min_major":1,"max_major":2,"any_instance":false,"camera":null,"id":0,)"
         R"("host_version":"v"})",
         "\"error_size\": larger than"},
        {R"({"call":"openFile","path":"a","up":1,"scale":1,"camera":null,"file_id":0,"result":0})",
         "\"result\": not a field of openFile"},
    };
    for (const auto& [line, expected] : cases) {
        TraceCall call;
        std::string error;
        // Not fatal, so that one accepted line does not hide the results of the cases after it.
        EXPECT_FALSE(read_trace_line(line, call, error)) << line;
        EXPECT_NE(error.find(expected), std::string::npos) << line << "\n  gave: " << error;
    }
}

TEST(TraceReader, TheLargestFiniteValuesReadBack) {
    const double dmax = std::numeric_limits<double>::max();
    const float fmax = std::numeric_limits<float>::max();
    for (const double k : {dmax, -dmax}) {
        // Made anew in each pass: its destructor ends the trace at the end of the pass, before the
        // next one starts another in a directory of its own.
        Recording recording;
        addUKnot(k);
        addUV(k > 0 ? fmax : -fmax, 0);
        const auto lines = recording.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(read(lines[0]).fields[0].f64, k);
        // The largest float is written as 3.4028235e+38, which as a double lies slightly above it.
        // The reader must therefore round to float before it judges the range, or it would refuse
        // a value the recorder wrote.
        EXPECT_EQ(read(lines[1]).fields[0].f32, k > 0 ? fmax : -fmax);
    }
    // A line written by hand, with no plus sign in the exponent. The number must round to the
    // largest double and not be taken for an overflow, as 1e309 is.
    EXPECT_EQ(read(R"({"call":"addUKnot","k":-1.7976931348623157e308})").fields[0].f64, -dmax);
}
