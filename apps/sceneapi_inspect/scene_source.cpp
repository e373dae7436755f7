/*
 * Puts a file or the current standard-input stream behind one counting reader, so that after
 * reading a caller can tell an empty source from a failed one. A failed open is kept in error_,
 * while a failure midway is asked of the inner input by read_error().
 */
#include "scene_source.h"

#include <iostream>

namespace inspect {
namespace {
std::istream* g_standard_input = &std::cin;
}

// Guards may nest, as each restores the stream it found, so they must end in reverse order.
StandardInputFor::StandardInputFor(std::istream& in) : saved_(g_standard_input) {
    g_standard_input = &in;
}

StandardInputFor::~StandardInputFor() { g_standard_input = saved_; }

SceneSource::SceneSource(const std::string& name)
    : name_(name == "-" ? "the standard input" : name) {
    if (name == "-") {
        input_ = std::make_unique<scene_reader::StreamInput>(*g_standard_input);
    } else {
        auto file = std::make_unique<scene_reader::FileInput>(name);
        if (!file->ok()) error_ = "cannot read " + name + ": " + file->error();
        input_ = std::move(file);
    }
    counted_.inner = input_.get();
}

std::size_t SceneSource::Counted::read(char* buffer, std::size_t size) {
    const std::size_t got = inner->read(buffer, size);
    bytes += got;
    return got;
}

std::string SceneSource::read_error() const {
    const std::string reason = input_->read_error();
    return reason.empty() ? reason : "cannot read " + name_ + ": " + reason;
}

}  // namespace inspect
