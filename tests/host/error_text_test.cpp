// getErrorText: each failure of a scene file leaves its sentence with the system's reason, the
// next scene that opens clears it, each thread has its own, and the copy fits the host's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "error_text.h"
#include "sceneapi_wrapper.h"
#include "stream_redirect.h"
#include "test_files.h"

using testing_support::error_text;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::Wide;

namespace {

int open_scene(const std::string& path) {
    return openFile(Wide(path), nullptr, 1, 0.001f, Wide(""), 0);
}

// One small mesh; only the full-disk case, which Windows has no device for, writes one.
[[maybe_unused]] void write_mesh() {
    beginTriangleObject(Wide("part"));
    addVertex(0, 0, 0);
    addVertex(1, 0, 0);
    addVertex(0, 1, 0);
    addTriangle(0, 1, 2);
    unsigned id = 0;
    endTriangleObject(&id, true);
}

// A text file as written, with Windows' line ends made plain.
std::string text_lines(const std::filesystem::path& path) {
    std::string text = read_file(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Why the C library cannot create the file, or empty when it can (as root, in any folder).
std::string creation_refused(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fclose(file);
        std::remove(path.c_str());
        return {};
    }
    return std::strerror(errno);
}

}  // namespace

TEST(ErrorText, AFailedOpenLeavesItsSentenceUntilASceneOpens) {
    ScratchDir dir;
    const auto read_only = dir / "read-only";
    std::filesystem::create_directory(read_only);
    std::filesystem::permissions(
        read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c : {Case{"path missing", (dir / "missing" / "a.rds").string()},
                          Case{"folder read-only", (read_only / "a.rds").string()}}) {
        SCOPED_TRACE(c.name);
        const std::string reason = creation_refused(c.path);
        if (reason.empty()) continue;  // nothing refuses the file to this user
        {
            testing_support::StreamRedirect err(2, dir / "stderr.txt");
            EXPECT_EQ(open_scene(c.path), -1);
        }
        EXPECT_EQ(error_text(), "could not open file \"" + c.path + "\": " + reason);
        // The standard error stream says it as before.
        EXPECT_EQ(text_lines(dir / "stderr.txt"), "opening file: " + reason +
                                                      "\nsceneapi_wrapper: openFile: could not "
                                                      "open file: \"" +
                                                      c.path + "\"\n");
        ASSERT_EQ(open_scene((dir / "good.rds").string()), 0);
        EXPECT_EQ(error_text(), "");
        closeFile();
        EXPECT_EQ(error_text(), "");
    }
    std::filesystem::permissions(read_only, std::filesystem::perms::owner_all);
}

#ifndef _WIN32
TEST(ErrorText, AFullDiskAtCloseIsTheTextAlsoWhenTheNextOpenClosesIt) {
    ScratchDir dir;
    const std::string full = "could not close file \"/dev/full\": No space left on device";
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        ASSERT_EQ(open_scene("/dev/full"), 0);
        write_mesh();
        closeFile();
        EXPECT_EQ(error_text(), full);

        // The scene the open replaces is closed after the text was cleared: its failure stays.
        ASSERT_EQ(open_scene("/dev/full"), 0);
        write_mesh();
        ASSERT_EQ(open_scene((dir / "good.rds").string()), 0);
        EXPECT_EQ(error_text(), full);
        disconnect();
        EXPECT_EQ(error_text(), full);
    }
    const std::string once =
        "closing file: No space left on device\nsceneapi_wrapper: closeFile: could not close "
        "file\n";
    EXPECT_EQ(text_lines(dir / "stderr.txt"),
              once +
                  "closing file: No space left on device\nsceneapi_wrapper: openFile: could "
                  "not close file\n");
    ASSERT_EQ(open_scene((dir / "good.rds").string()), 0);
    EXPECT_EQ(error_text(), "");
    closeFile();
}
#endif

TEST(ErrorText, EachThreadHasItsOwn) {
    ScratchDir dir;
    const std::string missing = (dir / "missing" / "a.rds").string();
    testing_support::StreamRedirect err(2, dir / "stderr.txt");
    ASSERT_EQ(open_scene(missing), -1);
    const std::string mine = error_text();
    ASSERT_FALSE(mine.empty());

    std::string other_before, other_after;
    std::thread other([&] {
        other_before = error_text();
        EXPECT_EQ(open_scene((dir / "other" / "b.rds").string()), -1);
        other_after = error_text();
    });
    other.join();
    EXPECT_EQ(other_before, "");
    EXPECT_NE(other_after.find("b.rds"), std::string::npos) << other_after;
    EXPECT_EQ(error_text(), mine);
}

// The copy is cut to the buffer at a whole UTF-8 character and always ends in a NUL; the result
// is the whole text's length, so a host can size its buffer.
TEST(ErrorText, TheCopyFitsTheBufferAtAWholeCharacter) {
    ScratchDir dir;
    const std::string missing = (dir / "m\xC3\xBCssing" / "\xC3\xA9t\xC3\xA9.rds").string();
    {
        testing_support::StreamRedirect err(2, dir / "stderr.txt");
        ASSERT_EQ(open_scene(missing), -1);
    }
    const std::string text = error_text();
    ASSERT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_EQ(getErrorText(nullptr, 100), static_cast<int>(text.size()));
    char untouched = '#';
    EXPECT_EQ(getErrorText(&untouched, 0), static_cast<int>(text.size()));
    EXPECT_EQ(untouched, '#');
    for (std::size_t size = 1; size <= text.size() + 1; ++size) {
        std::string buffer(size + 1, '#');
        EXPECT_EQ(getErrorText(buffer.data(), static_cast<int>(size)),
                  static_cast<int>(text.size()));
        const std::size_t copied = std::strlen(buffer.c_str());
        ASSERT_LT(copied, size);
        EXPECT_EQ(buffer[size], '#') << "nothing beyond the buffer";
        EXPECT_EQ(buffer.substr(0, copied), text.substr(0, copied));
        // Cut before a character that would not fit whole, never inside it.
        EXPECT_TRUE(copied == text.size() ||
                    (static_cast<unsigned char>(text[copied]) & 0xC0) != 0x80)
            << size;
        EXPECT_LE(size - 1 - copied, 1u) << size;
    }
}
