// Whether a port may be handed to the live scene API: the model goes only to the renderer it is
// meant for, never to whatever else listens on a loopback port (another local user, above all).
// A port qualifies when something listens on it and every loopback listener of the port is held
// by the chosen instance's process; when no process id is known (no instance was found and the
// registry's ports are walked), when every one belongs to the user this process runs as. Where the
// system names no socket's owner at all (Wine), a port with a listener is trusted unchecked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct PortCheck {
    enum class Outcome { trusted, nobody, refused };
    Outcome outcome = Outcome::refused;
    // For a refused port: what was found there, naming the port. For a port trusted unchecked,
    // because the system does not tell who holds its sockets: why.
    std::string finding;

    bool trusted() const { return outcome == Outcome::trusted; }
};

// Checks the port for the instance's process (0 or less: not known).
PortCheck check_renderer_port(int port, std::int64_t process_id);

// The ports from `first` to `last` where something listens on the loopback interface, in order,
// from one reading of the system's tables: the candidates of a walk over a range, each still to
// be checked before it is used. When the tables cannot be read there are none, and `finding`
// says so.
struct PortCandidates {
    std::vector<int> ports;
    std::string finding;
};
PortCandidates listening_ports(int first, int last);

}  // namespace kiv
