/*
 * Opens a scene file, or standard output for the path "-", and lends out a writer on it. The
 * constructor throws when opening fails; attach() puts the header lines into the text, and close()
 * finishes the writer before closing the file.
 */
#include "LightFileFactory.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "kivscene_api_file.h"
#include "kivscene_file_open.h"

namespace kiv {

LightFileFactory::LightFileFactory(const std::string& utf8_path) {
    file_ = utf8_path == "-" ? open_scene_stdout() : open_scene_file(utf8_path);
    if (!file_) {
        std::perror("opening file");
        throw std::runtime_error("could not open file: \"" + utf8_path + "\"");
    }
    writer_ = std::make_unique<kivScene_api_file>(file_, true);
}

LightFileFactory::~LightFileFactory() {
    try {
        close();
    } catch (const std::exception&) {
        // close() has already reported on the standard error stream.
    }
}

// Stays owned by the factory; null once close() has run.
kivScene_api* LightFileFactory::get_api() { return writer_.get(); }

std::int32_t LightFileFactory::header_id(std::uint32_t id) {
    if (id == 0) return 1;
    // Unsigned arithmetic wraps, so this is (id + 1) * kIdScramble modulo 2^32; id 0xFFFFFFFF
    // gives 0. The mask below keeps the result non-negative.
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
    bool written = true;
    if (writer_) {
        written = writer_->finish();
        writer_.reset();
    }
    if (file_) {
        const bool closed = std::fclose(file_) == 0;
        // Cleared before the throw, so that the destructor's close() does not close the file
        // twice.
        file_ = nullptr;
        // A write error anywhere in the scene counts like a failed close: a truncated scene
        // must not pass as written.
        if (!closed || !written) {
            std::perror("closing file");
            throw std::runtime_error("could not close file");
        }
    }
}

}  // namespace kiv
