// Who listens on a TCP port of the loopback interface, so that a live scene goes only to the
// renderer it is meant for (part of the platform seam: /proc/net/tcp and tcp6 with
// /proc/<pid>/fd on Linux; GetExtendedTcpTable with the owning process's token on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

// One listening socket that a connection to 127.0.0.1 or to "localhost" on the port can reach: one
// bound to 127.0.0.1, ::1, ::ffff:127.0.0.1 or a wildcard address.
struct PortListener {
    int port = 0;
    // The process that holds it, where the system tells (Windows); otherwise -1.
    std::int64_t owner_process = -1;
    // Its owner as the system names users: the uid in decimal, or a SID text; empty when unknown.
    std::string owner_user;
    // Held by the process asked about.
    bool of_process = false;
    // Owned by the user this process runs as.
    bool of_current_user = false;
};

struct PortListeners {
    // False when the system's table of sockets could not be read; `problem` then says why.
    bool known = false;
    std::string problem;
    // False where the system names the owner of no socket at all (Wine's table gives process 0
    // for every socket): the listeners' owners are then unknown, not foreign.
    bool owners_told = true;
    std::vector<PortListener> listeners;
};

// The loopback listeners of the ports `first` to `last`, from one reading of the system's tables,
// each tested against the process `process_id` (none when it is 0 or less) and against the
// calling process's user.
PortListeners loopback_listeners(int first, int last, std::int64_t process_id);

}  // namespace kiv
