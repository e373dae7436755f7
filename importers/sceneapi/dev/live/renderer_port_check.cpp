/*
 * Decides from a reading of the system's loopback listeners whether a port may be used, and lists
 * the ports of a range that have a listener. A check stops at the first rule that applies:
 * unreadable tables refuse the port, an empty list gives nobody, untold owners let it pass with a
 * finding, and after that a single foreign listener is enough to refuse.
 */
#include "renderer_port_check.h"

#include <algorithm>

#include "kiv_port_listeners.h"

namespace kiv {

namespace {

// An id of 0 or less counts as unknown and leaves only the user: "process 812 of user guest"
// becomes "user guest".
std::string owner_text(const PortListener& listener) {
    const std::string user =
        listener.owner_user.empty() ? "an unknown user" : "user " + listener.owner_user;
    if (listener.owner_process > 0)
        return "process " + std::to_string(listener.owner_process) + " of " + user;
    return user;
}

PortCheck refused(int port, const std::string& what) {
    PortCheck check;
    check.outcome = PortCheck::Outcome::refused;
    check.finding = "Port " + std::to_string(port) + " " + what + "; nothing was sent to it.";
    return check;
}

}  // namespace

PortCheck check_renderer_port(int port, std::int64_t process_id) {
    const PortListeners found = loopback_listeners(port, port, process_id);
    if (!found.known) return refused(port, "was not checked: " + found.problem);
    // Tested before owners_told, so a port without a listener is nobody even where the system
    // tells no owners.
    if (found.listeners.empty()) {
        PortCheck check;
        check.outcome = PortCheck::Outcome::nobody;
        return check;
    }
    if (!found.owners_told) {
        PortCheck check;
        check.outcome = PortCheck::Outcome::trusted;
        check.finding = "Port " + std::to_string(port) +
                        " was not checked: the system does not tell who holds its sockets.";
        return check;
    }
    // Several sockets can hold one port number on different addresses, so one match does not
    // settle it: the loop has to reach its end.
    for (const PortListener& listener : found.listeners) {
        if (process_id > 0 && !listener.of_process)
            return refused(port, "is held by " + owner_text(listener) +
                                     ", not by RayDeck's process " + std::to_string(process_id));
        if (process_id <= 0 && !listener.of_current_user)
            return refused(port, "is held by " + owner_text(listener) + ", not by this user");
    }
    PortCheck check;
    check.outcome = PortCheck::Outcome::trusted;
    return check;
}

PortCandidates listening_ports(int first, int last) {
    PortCandidates candidates;
    // A reversed range returns no ports and no finding, just like a range where nothing listens.
    if (first > last) return candidates;
    const PortListeners found = loopback_listeners(first, last, 0);
    if (!found.known) {
        candidates.finding = "Ports " + std::to_string(first) + " to " + std::to_string(last) +
                             " were not checked: " + found.problem + "; nothing was sent to them.";
        return candidates;
    }
    for (const PortListener& listener : found.listeners) candidates.ports.push_back(listener.port);
    // std::unique drops only neighbouring duplicates, hence the sort first: 7002, 7001, 7002
    // becomes 7001, 7002.
    std::sort(candidates.ports.begin(), candidates.ports.end());
    candidates.ports.erase(std::unique(candidates.ports.begin(), candidates.ports.end()),
                           candidates.ports.end());
    return candidates;
}

}  // namespace kiv
