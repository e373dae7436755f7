#include "LightFileFactory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "kiv_sys.h"
#include "kivfile_failure.h"
#include "kivscene_api_file.h"
#include "kivscene_file_open.h"

namespace kiv {

namespace {

// A scene file is indented text with its arrays as text, from its first line on. The flags
// decide binary arrays too, so the constructor's choice is replaced at once.
constexpr std::uint32_t kSceneFileForm = kivScene_api_file::kIndentedText;

// Reported with perror's line first; the reason is the one that line gives.
FileFailure open_failure(const std::string& path) {
    const int reason = errno;
    std::perror("opening file");
    return FileFailure("could not open file: \"" + path + "\"",
                       "could not open file \"" + path + "\": " + error_number_text(reason));
}

}  // namespace

LightFileFactory::LightFileFactory(const std::string& utf8_path)
    : path_(utf8_path),
      file_(utf8_path == "-" ? open_scene_stdout() : open_scene_file(utf8_path)),
      // The standard output has nothing to empty.
      started_(utf8_path == "-") {
    if (!file_) throw open_failure(utf8_path);
    writer_ = std::make_unique<kivScene_api_file>(file_.get(), false);
    writer_->set_output_flags(kSceneFileForm);
}

LightFileFactory::~LightFileFactory() {
    try {
        close();
    } catch (const std::exception&) {
        // close() has already reported on the standard error stream.
    }
}

bool LightFileFactory::start() {
    if (started_ || !file_) return true;
    started_ = true;
    return restart_scene_file(file_.get());
}

kivScene_api* LightFileFactory::get_api() {
    if (!start()) throw open_failure(path_);
    return writer_.get();
}

std::int32_t LightFileFactory::header_id(std::uint32_t id) {
    if (id == 0) return 1;
    const std::uint32_t scrambled = id * kIdScramble + kIdScramble;
    return static_cast<std::int32_t>(scrambled & 0x7FFFFFFFu);
}

void LightFileFactory::attach(kivSceneapi_oo*) {
    if (!writer_) return;
    writer_->raw_text("//---quorin:dal:7---\n");
    writer_->raw_text("//---import:dal:1---\n");
    const std::string id_line = "//---id:" + std::to_string(header_id(id_)) + "---\n";
    writer_->raw_text(id_line.c_str());
    writer_->raw_text("// This is a RayDeck scene file\n\n");
}

void LightFileFactory::close() {
    // A scene that never started still leaves its file empty, as an open with truncation would.
    bool written = start();
    if (writer_) {
        written = writer_->finish() && written;
        writer_.reset();
    }
    if (file_) {
        const bool closed = std::fclose(file_.release()) == 0;
        // A write error anywhere in the scene counts like a failed close: a truncated scene
        // must not pass as written.
        if (!closed || !written) {
            const int reason = errno;
            std::perror("closing file");
            throw FileFailure("could not close file", "could not close file \"" + path_ +
                                                          "\": " + error_number_text(reason));
        }
    }
}

}  // namespace kiv
