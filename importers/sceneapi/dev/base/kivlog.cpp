/*
 * Opens the log file on demand, writes finished lines to it and supplies a line's time stamp and
 * short source name. output() gets its stream from stream(), which finds the folder and opens the
 * file when none is open yet. Both work on one process-wide pointer that reset() clears; while it
 * is null, text is dropped.
 */
#include "kivlog.h"

#include <cstdint>
#include <cstring>

#include "install_registry.h"
#include "kiv_clock.h"
#include "kiv_sys.h"

namespace kiv {
namespace {

// A log of this size or more is started afresh when the process opens it.
constexpr std::uint64_t kRestartBytes = 20 * 1024 * 1024;

std::FILE*& stream_pointer() {
    static std::FILE* stream = nullptr;
    return stream;
}

bool looking_stopped = false;

}  // namespace

std::FILE*& Output2FILE::stream() {
    std::FILE*& stream = stream_pointer();
    if (stream || log_operation_state::no_log_in_operation || looking_stopped) return stream;
    const std::u16string folder = InstallRegistry::instance().read_resource_folder(
        kAnyInstallVersions.lowest, kAnyInstallVersions.highest);
    if (!folder.empty()) {
        const std::u16string path = join_path(folder, u"sceneapi.log");
        stream = open_log_file(path, kRestartBytes);
        if (!stream) {
            std::fprintf(stderr, "could not open log file:\n");
            std::perror("opening log");
        }
    }
    // Set only while an operation runs, since its end clears the flag; outside one, each statement
    // searches again.
    log_operation_state::no_log_in_operation = !stream && log_operation_state::operations > 0;
    return stream;
}

void Output2FILE::output(const std::string& text) {
    std::FILE* file = stream();
    if (!file) return;
    // The "%s" keeps a percent sign in the message from being read as a conversion.
    std::fprintf(file, "%s", text.c_str());
    std::fflush(file);
}

void Output2FILE::reset() {
    std::FILE*& stream = stream_pointer();
    if (stream) std::fclose(stream);
    stream = nullptr;
    log_operation_state::no_log_in_operation = false;
}

void Output2FILE::stop_looking() { looking_stopped = true; }

std::string NowTime() {
    std::string clock;
    if (!local_time_text(clock)) return "Error in NowTime()";
    // Set by the first call, so a stamp taken 12345 ms later ends in ".345".
    static const std::uint32_t start = tick_count_ms();
    const auto elapsed = static_cast<std::int32_t>(tick_count_ms() - start);
    char text[256];
    std::snprintf(text, sizeof text, "%s.%03ld", clock.c_str(), static_cast<long>(elapsed % 1000));
    return text;
}

const char* source_base_name(const char* file) {
    const char* base = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/') base = p + 1;
    }
    return base;
}

}  // namespace kiv
