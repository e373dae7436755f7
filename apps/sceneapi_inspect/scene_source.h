// The scene a command reads: a file, or the standard input for "-".
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "scene_input.h"

namespace inspect {

// The stream "-" reads; std::cin unless a caller (a test) gives another for a while.
class StandardInputFor {
  public:
    explicit StandardInputFor(std::istream& in);
    ~StandardInputFor();
    StandardInputFor(const StandardInputFor&) = delete;
    StandardInputFor& operator=(const StandardInputFor&) = delete;

  private:
    std::istream* saved_;
};

class SceneSource {
  public:
    explicit SceneSource(const std::string& name);
    // Whether it could be opened; error(): "cannot read NAME: reason".
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    scene_reader::Input& input() { return counted_; }
    // After reading: whether there was not a byte to read.
    bool empty() const { return counted_.bytes == 0; }
    // After reading: "cannot read NAME: reason" when reading stopped before the end, else empty.
    std::string read_error() const;
    // How messages name it: the file's name, or "the standard input".
    const std::string& name() const { return name_; }

  private:
    struct Counted : scene_reader::Input {
        scene_reader::Input* inner = nullptr;
        std::uint64_t bytes = 0;
        std::size_t read(char* buffer, std::size_t size) override;
        std::string read_error() const override { return inner->read_error(); }
    };
    std::string name_, error_;
    std::unique_ptr<scene_reader::Input> input_;
    Counted counted_;
};

}  // namespace inspect
