/*
 * Takes one scene from its target to a closed result, over a live, standard output or file route
 * picked from the SceneTarget. The constructor prepares a file early, and start refuses once
 * error_ is set. started_ marks a scene the library holds open, so finish clears it and the
 * destructor closes only what finish did not. Lines caught in messages_ between opening and
 * closing go through write_failed, which finds the reason for error_. A file is committed only
 * after a close that left no failure line.
 */
#include "scene_target.h"

#include <cstdio>
#include <cstring>

#include "host_text.h"
#include "live_registry.h"
#include "terminal_text.h"

namespace cad {

namespace {

constexpr unsigned kUpVectorZ = 1;
constexpr unsigned kMinRayDeckMajor = 1;
constexpr unsigned kMaxRayDeckMajor = 100;
// The library's texts end in a line break; a message here is one line.
std::string one_line(std::string text) {
    // Trailing breaks go first, so that they do not turn into blanks at the end:
    // "refused\nretry\r\n" becomes "refused\nretry" here and "refused retry" after the loop below.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The majors whose settings folder the registry names.
std::string registered_versions() {
    std::string versions;
    for (unsigned major = kMinRayDeckMajor; major <= kMaxRayDeckMajor; ++major) {
        // A null result has nothing to free and is skipped; any other path goes back through
        // freeMemory, after the folder test has read it. With folders for majors 7 and 9 the
        // result is "7, 9".
        char* path = findResourcePath(static_cast<int>(major));
        if (!path) continue;
        // Without an installation the library names the settings file alone, with no folder.
        if (std::strchr(path, '/') || std::strchr(path, '\\'))
            versions += (versions.empty() ? "" : ", ") + std::to_string(major);
        freeMemory(path);
    }
    return versions;
}

}  // namespace

bool renderer_reachable(const std::string& model, std::string& error) {
    bool loaded = false;
    // A probe result of 0 ends the search with error untouched. The registry is consulted only
    // after that, and an existing file counts only if it yields at least one major with a folder.
    if (probeRayDeck(HostText(model), kMinRayDeckMajor, kMaxRayDeckMajor, true, &loaded) == 0)
        return true;
    const RegistryFileSeen seen = registry_file_seen();
    if (seen.exists) {
        const std::string versions = registered_versions();
        if (!versions.empty()) return true;  // connecting starts the installed RayDeck
        error = "--live: no RayDeck runs, and the registry file " + seen.path + " (" + seen.how +
                ") names no RayDeck installation";
    } else if (seen.path.empty()) {
        error =
            "--live: no RayDeck runs, and no registry file was looked for (neither "
            "RAYDECK_REGISTRY nor HOME is set)";
    } else {
        error = "--live: no RayDeck runs, and the registry file " + seen.path + " (" + seen.how +
                ") does not exist";
    }
    return false;
}

OpenScene::OpenScene(const SceneTarget& target) : target_(target) {
    // A live or "-" target leaves file_ unprepared. A failure here fills error_, which makes ok()
    // false.
    if (target.live_model.empty() && target.output != "-")
        file_.prepare(target.output, error_, note_, target.links);
}

std::string OpenScene::cannot_write(const std::string& reason) const {
    return "cannot write " + target_.output + ": " + reason;
}

OpenScene::~OpenScene() {
    if (started_) {
        // A live scene has no catcher yet, so one is made just before the close. file_ is
        // destroyed after this body, hence after the library has closed the scene.
        if (!messages_) messages_ = std::make_unique<tool::LibraryMessages>();
        closeFile();
    }
    if (messages_) messages_->take();  // an unfinished scene's complaints are of no use
}

bool OpenScene::start(float meter_scale, const std::string& camera, unsigned file_id) {
    if (!ok()) return false;
    if (!target_.live_model.empty()) {
        char text[1024] = {};
        const std::string version = "cad_export " CAD_EXPORT_VERSION;
        // The library is told of 1023 bytes, so the last zero of text stays and ends the string
        // even when the message fills the buffer.
        started_ = connectToRaydeck(HostText(target_.live_model), text, sizeof text - 1, kUpVectorZ,
                                    meter_scale, kMinRayDeckMajor, kMaxRayDeckMajor, true,
                                    HostText(camera), file_id, version.c_str()) == 0;
        if (!started_) {
            // started_ is false after a failed connection, so the destructor would not end it;
            // that is done here.
            disconnect();
            error_ = std::string("could not connect to RayDeck: ") +
                     (text[0] ? one_line(text) : "no reason given");
        }
        return started_;
    }
    if (target_.output == "-") {
        // Opening the standard output moves the library's own stray output to the standard error
        // stream: it is caught after that.
        started_ = openFile(HostText("-"), nullptr, kUpVectorZ, meter_scale, HostText(camera),
                            file_id) == 0;
        if (!started_) error_ = "cannot write to the standard output";
        if (started_) messages_ = std::make_unique<tool::LibraryMessages>();
        return started_;
    }
    // Catching begins before the open, because the reason for a failed open is read from the lines
    // it prints.
    messages_ = std::make_unique<tool::LibraryMessages>();
    started_ = openFile(HostText(file_.library_path()), nullptr, kUpVectorZ, meter_scale,
                        HostText(camera), file_id) == 0;
    if (!started_) {
        std::string reason = "the scene library could not open it";
        write_failed(messages_->take_lines(), reason);
        messages_.reset();
        error_ = cannot_write(reason);
    }
    return started_;
}

bool OpenScene::write_failed(const std::vector<std::string>& lines, std::string& reason) const {
    bool failed = false;
    for (const std::string& line : lines) {
        // Only the first matching line sets the reason: "opening file: No space" gives "No space".
        // Without a match reason keeps what the caller put there, such as the default text in
        // start.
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
                         terminal_text::printable(target_.output).c_str(),
                         terminal_text::printable(line).c_str());
    }
    return failed;
}

bool OpenScene::finish() {
    if (!started_) return false;
    // Cleared before closing, so that the destructor does not close the scene a second time, even
    // when finish fails below.
    started_ = false;
    // The live route returns before messages_ is used, since start makes no catcher for it.
    if (!target_.live_model.empty()) {
        disconnect();
        return true;
    }
    closeFile();
    std::string reason;
    // Whether the close failed is judged from the caught lines, so they are taken after closeFile.
    const bool failed = write_failed(messages_->take_lines(), reason);
    messages_.reset();
    if (failed) {
        error_ = target_.output == "-" ? "cannot write to the standard output: " + reason
                                       : cannot_write(reason);
        return false;
    }
    return file_.commit(error_);
}

}  // namespace cad
