// Where a picture or a glTF goes: "-" is the standard output (the stream given), any other name
// a file made by the tools' output rule (output_file.h), never over the scene read. Every write
// is checked: finish() fails with the system's reason when any of them failed.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "descriptor_stream.h"
#include "output_file.h"

namespace inspect {

class OutputPlace {
  public:
    // output: the name given; scene: the scene being read ("-" for the standard input).
    OutputPlace(const std::string& output, const std::string& scene, std::ostream& standard_output);

    // Makes the place before anything is written; false with error. note: how it is written,
    // where the user should know.
    bool open(std::string& error, std::string& note);
    std::ostream& stream() { return file_stream_ ? *file_stream_ : standard_output_; }
    // Flushes and checks every write, then gives the file its name; false with error.
    bool finish(std::string& error);
    // How the messages name it: the file's name, or "the standard output".
    std::string where() const;
    bool standard_output() const { return output_ == "-"; }

  private:
    std::string output_, scene_;
    std::ostream& standard_output_;
    tool::OutputFile file_{".inspect-"};
    std::unique_ptr<tool::DescriptorStream> file_stream_;
};

}  // namespace inspect
