// The factory behind openFile: opens the scene file (or the standard output), hands out the text
// writer set to the file's form (indented text, arrays as text), writes the file header when a
// front end attaches, and closes everything at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kivlight_factory.h"
#include "kivscene_api.h"

class kivScene_api_file;

namespace kiv {

class LightFileFactory : public LightFactory {
  public:
    // Odd multiplier of the identifier scramble in the header.
    static constexpr std::uint32_t kIdScramble = 0x9E3779B1u;

    // Opens the output at once; "-" is the standard output. Throws FileFailure
    // ("could not open file: \"<path>\"") when it cannot be opened. An existing file is emptied
    // only when the scene starts (get_api), after the scene it replaces has been closed: that
    // scene may be writing the same file.
    explicit LightFileFactory(const std::string& utf8_path);
    // Closes; a close failure is reported on the standard error stream only.
    ~LightFileFactory() override;
    LightFileFactory(const LightFileFactory&) = delete;
    LightFileFactory& operator=(const LightFileFactory&) = delete;

    void set_id(std::uint32_t id) { id_ = id; }
    kivScene_api* get_api() override;
    void attach(kivSceneapi_oo* front_end) override;
    // Deletes the writer and closes the file; throws FileFailure("could not close file") when
    // anything written could not be stored.
    void close() override;

    // The number written in the header's identifier line.
    static std::int32_t header_id(std::uint32_t id);

  private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Empties the file before the first text of the scene, once; false when that failed.
    bool start();

    std::string path_;
    // Owned from the moment it is opened, and declared before the writer, which writes into it.
    std::unique_ptr<std::FILE, CloseFile> file_;
    std::unique_ptr<kivScene_api_file> writer_;
    std::uint32_t id_ = 0;
    bool started_ = false;
};

}  // namespace kiv
