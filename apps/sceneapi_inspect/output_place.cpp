/*
 * Settles where a binary output goes and hands out one stream for it, a file's or the caller's
 * standard output. open() must succeed before stream() is written to, and finish() comes last.
 * Whether file_stream_ is set decides both which stream is handed out and how finish() ends.
 */
#include "output_place.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace inspect {

OutputPlace::OutputPlace(const std::string& output, const std::string& scene,
                         std::ostream& standard_output)
    : output_(output), scene_(scene), standard_output_(standard_output) {}

std::string OutputPlace::where() const {
    return standard_output() ? std::string("the standard output") : output_;
}

bool OutputPlace::open(std::string& error, std::string& note) {
    if (tool::written_over(output_, {scene_}))
        return error = output_ + " is the scene " +
                       (scene_ == "-" ? std::string("on the standard input") : scene_) +
                       " being read: not written over",
               false;
    // The process's own standard output on a terminal: a picture or a glTF would garble it.
    if (standard_output() && &standard_output_ == &std::cout && tool::is_terminal(1))
        return error =
                   "the standard output is a terminal: the binary output is not written "
                   "there (redirect it, or name a file)",
               false;
    // file_stream_ stays null here, so stream() gives standard_output_ and finish() has no file to
    // commit.
    if (standard_output()) return true;
    if (!file_.prepare(output_, error, note)) return false;
    file_stream_ = std::make_unique<tool::DescriptorStream>(file_.descriptor());
    return true;
}

bool OutputPlace::finish(std::string& error) {
    std::string reason;
    if (file_stream_) {
        // Checked before commit(), so that a file with a failed write is not given its name.
        if (!file_stream_->finish(reason))
            return error = "cannot write " + output_ + ": " + reason, false;
        return file_.commit(error);
    }
    // Cleared so that an older errno is not reported as the reason for this failure.
    errno = 0;
    standard_output_.flush();
    if (!standard_output_) {
        const int failure = errno;
        error = std::string("cannot write to the standard output: ") +
                (failure != 0 ? std::strerror(failure) : "the write failed");
        return false;
    }
    return true;
}

}  // namespace inspect
