// The real text writer over a temporary file, for exact-text tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "kivscene_api_file.h"
#include "test_files.h"

namespace testing_support {

class WriterCapture {
  public:
    // Indentation on and binary arrays as given, as the file factory makes the writer.
    explicit WriterCapture(bool binary_arrays = false,
                           std::uint32_t output_flags = kivScene_api_file::kIndentedText);
    ~WriterCapture();
    WriterCapture(const WriterCapture&) = delete;
    WriterCapture& operator=(const WriterCapture&) = delete;

    kivScene_api_file& api() { return *writer_; }
    // Everything written so far.
    std::string text();

  private:
    // A file of its own folder: the Windows runtime's tmpfile names collide between processes.
    ScratchDir dir_;
    std::FILE* file_;
    std::unique_ptr<kivScene_api_file> writer_;
};

}  // namespace testing_support
