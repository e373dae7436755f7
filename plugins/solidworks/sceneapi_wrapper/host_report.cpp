/*
 * Sends developer messages to several outputs in turn and switches the trace's checks on from an
 * installation setting. An atomic flag shared by the two registry functions limits the reading to
 * once until it is cleared.
 */
#include "host_report.h"

#include <atomic>
#include <cstdint>

#include "host_state.h"
#include "host_trace.h"
#include "install_registry.h"
#include "kiv_sys.h"
#include "kivlog.h"

namespace sceneapi {

// The developer message goes out before the try block, so a failure in the trace or the log cannot
// lose it.
void report_to_developer(const std::string& text, bool check, bool log) noexcept {
    kiv::developer_message(std::string("sceneapi_wrapper: ") + (check ? "check: " : "") + text);
    try {
        if (check) trace::record_check(text);
        // The log is one of the statics that are gone at unloading.
        if (log && !library_gone()) {
            const kiv::LogOperation log_operation;
            if (check) {
                KIV_LOG(WARNING) << "check: " << text;
            } else {
                KIV_LOG(ERROR) << text;
            }
        }
    } catch (...) {
        // Out of memory: the standard error stream has the line.
    }
}

namespace {
std::atomic<bool> registry_read{false};
}  // namespace

void forget_check_registry() noexcept { registry_read.store(false); }

void check_from_registry() noexcept {
    // The order matters: a call after unloading leaves the flag alone. The exchange lets one
    // thread through and marks the value as read beforehand, so a missing key or a failed read is
    // not tried again.
    if (library_gone() || registry_read.exchange(true)) return;
    try {
        const auto install = kiv::InstallRegistry::instance().find_install_key(
            kiv::kAnyInstallVersions.lowest, kiv::kAnyInstallVersions.highest);
        if (!install) return;
        unsigned char bytes[4] = {};
        if (!install->key.read(u"Check", bytes, sizeof bytes)) return;
        // Joining the bytes tests for a nonzero number whatever the byte order: 00 01 00 00 counts
        // as on.
        if (bytes[0] | bytes[1] | bytes[2] | bytes[3]) trace::set_checking(true);
    } catch (...) {
    }
}

}  // namespace sceneapi
