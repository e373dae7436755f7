/*
 * Runs the file writer on a scratch file and reads its output back as a string.
 */
#include "writer_capture.h"

#include <stdexcept>

namespace testing_support {

WriterCapture::WriterCapture(bool binary_arrays, std::uint32_t output_flags)
    : file_(std::fopen((dir_ / "scene.rds").string().c_str(), "wb+")) {
    if (!file_) throw std::runtime_error("no scratch file");
    writer_ = std::make_unique<kivScene_api_file>(file_, binary_arrays);
    writer_->set_output_flags(output_flags |
                              (binary_arrays ? kivScene_api_file::kBinaryArrays : 0u));
}

WriterCapture::~WriterCapture() {
    // The writer uses file_, so it is destroyed before the file is closed.
    writer_.reset();
    std::fclose(file_);
}

std::string WriterCapture::text() {
    writer_->finish();
    // The position after finish gives the length to read.
    const long end = std::ftell(file_);
    std::string out(static_cast<std::size_t>(end), '\0');
    std::rewind(file_);
    const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
    out.resize(n);
    // Returns to the end, so that later output does not overwrite the start.
    std::fseek(file_, 0, SEEK_END);
    return out;
}

}  // namespace testing_support
