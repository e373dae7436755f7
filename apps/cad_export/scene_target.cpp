/*
 * Opens a scene on a live connection, the standard output or a prepared file, and closes it with a
 * reason when writing failed. The constructor must leave error_ empty for start to go on, and
 * finish does nothing unless start succeeded. While a scene is open, started_ tells the destructor
 * to close it, and messages_ holds back the standard error stream for the two routes that use
 * openFile. Both start and finish pass the caught lines to write_failed before composing error_.
 */
#include "scene_target.h"

#include <cstdio>
#include <cstring>

#include "host_text.h"

namespace cad {

namespace {

constexpr unsigned kUpVectorZ = 1;
constexpr unsigned kMinRayDeckMajor = 1;
constexpr unsigned kMaxRayDeckMajor = 100;
}  // namespace

OpenScene::OpenScene(const SceneTarget& target) : target_(target) {
    if (target.live_model.empty() && target.output != "-")
        file_.prepare(target.output, error_, note_);
}

std::string OpenScene::cannot_write(const std::string& reason) const {
    return "cannot write " + target_.output + ": " + reason;
}

OpenScene::~OpenScene() {
    if (started_) {
        // A live scene has no catcher, so one is made to keep the closing complaints off the
        // user's stream.
        if (!messages_) messages_ = std::make_unique<LibraryMessages>();
        closeFile();
    }
    // Destroying the catcher gives the standard error stream back, so it must follow closeFile.
    messages_.reset();  // an unfinished scene's complaints are of no use
}

bool OpenScene::start(float meter_scale, const std::string& camera, unsigned file_id) {
    if (!ok()) return false;
    if (!target_.live_model.empty()) {
        // Zeroed and passed as one byte shorter than it is, so the text stays terminated; an empty
        // first byte means no reason came.
        char text[1024] = {};
        const std::string version = "cad_export " CAD_EXPORT_VERSION;
        started_ = connectToRaydeck(HostText(target_.live_model), text, sizeof text - 1, kUpVectorZ,
                                    meter_scale, kMinRayDeckMajor, kMaxRayDeckMajor, true,
                                    HostText(camera), file_id, version.c_str()) == 0;
        if (!started_) {
            disconnect();
            error_ = std::string("could not connect to RayDeck: ") +
                     (text[0] ? text : "no reason given");
        }
        return started_;
    }
    if (target_.output == "-") {
        // Opening the standard output moves the library's own stray output to the standard error
        // stream: it is caught after that.
        started_ = openFile(HostText("-"), nullptr, kUpVectorZ, meter_scale, HostText(camera),
                            file_id) == 0;
        if (!started_) error_ = "cannot write to the standard output";
        if (started_) messages_ = std::make_unique<LibraryMessages>();
        return started_;
    }
    messages_ = std::make_unique<LibraryMessages>();
    started_ = openFile(HostText(file_.library_path()), nullptr, kUpVectorZ, meter_scale,
                        HostText(camera), file_id) == 0;
    if (!started_) {
        std::string reason = "the scene library could not open it";
        // take() restores the standard error stream before write_failed prints to it; otherwise
        // those lines would land in the catcher's own file.
        write_failed(messages_->take(), reason);
        messages_.reset();
        error_ = cannot_write(reason);
    }
    return started_;
}

bool OpenScene::write_failed(const std::vector<std::string>& lines, std::string& reason) const {
    bool failed = false;
    for (const std::string& line : lines) {
        // The prefix must start the line, and the first match wins: "closing file: Disk full"
        // leaves "Disk full". With no match, reason is unchanged.
        for (const char* what : {"opening file: ", "closing file: "})
            if (!failed && line.rfind(what, 0) == 0) {
                reason = line.substr(std::strlen(what));
                failed = true;
            }
        // The library's own account of a failed open or close names the path it was given.
        const bool restated = line.rfind("sceneapi_wrapper: openFile: ", 0) == 0 ||
                              line.rfind("sceneapi_wrapper: closeFile: ", 0) == 0 ||
                              line.rfind("opening file: ", 0) == 0 ||
                              line.rfind("closing file: ", 0) == 0;
        if (!restated && !line.empty())
            std::fprintf(stderr, "cad_export: %s: the scene library says: %s\n",
                         target_.output.c_str(), line.c_str());
    }
    return failed;
}

bool OpenScene::finish() {
    if (!started_) return false;
    // From here the destructor no longer closes the scene, whichever way finish returns.
    started_ = false;
    if (!target_.live_model.empty()) {
        disconnect();
        return true;
    }
    closeFile();
    std::string reason;
    const bool failed = write_failed(messages_->take(), reason);
    // The lines are already copied out, so the catcher can go before the result is decided.
    messages_.reset();
    if (failed) {
        error_ = target_.output == "-" ? "cannot write to the standard output: " + reason
                                       : cannot_write(reason);
        return false;
    }
    return file_.commit(error_);
}

}  // namespace cad
