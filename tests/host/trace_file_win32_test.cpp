// The trace file on Windows: shared with nobody while it is written, never written through
// another name of the file, and a file held open by another recorder is not replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_trace.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"
#include "test_files.h"

using testing_support::read_file;
using testing_support::ScratchDir;

namespace {

HANDLE open_for_reading(const std::filesystem::path& path, DWORD share) {
    return CreateFileW(path.wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lines of a trace after the one that names its format.
std::string calls_of(const std::filesystem::path& trace) {
    const std::string text = read_file(trace);
    const auto first_end = text.find('\n');
    return first_end == std::string::npos ? std::string() : text.substr(first_end + 1);
}

}  // namespace

TEST(TraceFileWindows, IsSharedWithNobodyWhileItIsWritten) {
    ScratchDir dir;
    ASSERT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    const HANDLE reader =
        open_for_reading(dir / "t.jsonl", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const DWORD error = GetLastError();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    sceneapi::trace::stop();
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(TraceFileWindows, AnotherNameOfAnEarlierFileKeepsItsText) {
    ScratchDir dir;
    testing_support::write_file(dir / "kept.txt", "not to be touched\n");
    ASSERT_TRUE(CreateHardLinkW((dir / "t.jsonl").wstring().c_str(),
                                (dir / "kept.txt").wstring().c_str(), nullptr));
    ASSERT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
    endGroup();
    sceneapi::trace::stop();
    EXPECT_EQ(read_file(dir / "kept.txt"), "not to be touched\n");
    EXPECT_EQ(calls_of(dir / "t.jsonl"), "{\"call\":\"endGroup\"}\n");
}

TEST(TraceFileWindows, AFileHeldOpenByAnotherRecorderIsNotReplaced) {
    ScratchDir dir;
    testing_support::write_file(dir / "t.jsonl", "another process's trace\n");
    // Held as a recorder holds its file: shared for nothing.
    const HANDLE other = open_for_reading(dir / "t.jsonl", 0);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        EXPECT_TRUE(sceneapi::trace::start((dir / "t.jsonl").string()));
        endGroup();
        sceneapi::trace::stop();
    }
    CloseHandle(other);
    EXPECT_EQ(read_file(dir / "t.jsonl"), "another process's trace\n");
    const std::string beside = "t-" + std::to_string(GetCurrentProcessId()) + ".jsonl";
    EXPECT_EQ(calls_of(dir / beside), "{\"call\":\"endGroup\"}\n");
    EXPECT_NE(read_file(dir / "stderr.txt").find(beside), std::string::npos);
}
