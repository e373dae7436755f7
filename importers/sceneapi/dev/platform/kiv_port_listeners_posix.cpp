#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "kiv_port_listeners.h"

namespace kiv {
namespace {

constexpr unsigned kListenState = 0x0A;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The kernel prints each 32-bit word of an address as the hex of its value in host order, so
// copying the parsed words back gives the address's bytes in network order.
bool parse_address(const char* hex, std::size_t words, std::array<unsigned char, 16>& bytes) {
    for (std::size_t i = 0; i < words; ++i) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const char c = hex[i * 8 + k];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else
                return false;
            word = word << 4 | digit;
        }
        std::memcpy(bytes.data() + i * 4, &word, 4);
    }
    return true;
}

// Whether a socket bound there takes connections to 127.0.0.1 or ::1.
bool reaches_loopback(const std::array<unsigned char, 16>& a, bool v6) {
    static const unsigned char any[16] = {};
    static const unsigned char v4_loopback[4] = {127, 0, 0, 1};
    static const unsigned char v6_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char v4_mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (!v6)
        return std::memcmp(a.data(), any, 4) == 0 || std::memcmp(a.data(), v4_loopback, 4) == 0;
    if (std::memcmp(a.data(), any, 16) == 0 || std::memcmp(a.data(), v6_loopback, 16) == 0)
        return true;
    return std::memcmp(a.data(), v4_mapped, 12) == 0 &&
           (std::memcmp(a.data() + 12, v4_loopback, 4) == 0 ||
            std::memcmp(a.data() + 12, any, 4) == 0);
}

struct Socket {
    int port = 0;
    unsigned long inode = 0;
    unsigned long uid = 0;
};

// The listening sockets of the ports in one of the kernel's tables; false when it cannot be read.
bool read_table(const char* path, bool v6, int first, int last, std::vector<Socket>& found) {
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path, "re"));
    if (!file) return false;
    char line[512];
    // The first line names the columns.
    if (!std::fgets(line, sizeof line, file.get())) return true;
    const std::size_t words = v6 ? 4 : 1;
    while (std::fgets(line, sizeof line, file.get())) {
        char local[40] = {};
        unsigned local_port = 0, state = 0;
        Socket socket;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line, " %*s %39[0-9A-Fa-f]:%x %*s %x %*s %*s %*s %lu %*s %lu", local,
                        &local_port, &state, &socket.uid, &socket.inode) != 5)
            continue;
        std::array<unsigned char, 16> address{};
        const int port = static_cast<int>(local_port);
        if (state != kListenState || port < first || port > last ||
            std::strlen(local) != words * 8 || !parse_address(local, words, address) ||
            !reaches_loopback(address, v6))
            continue;
        socket.port = port;
        found.push_back(socket);
    }
    return true;
}

// The socket inodes among the process's open descriptors; empty when they cannot be read (another
// user's process, unless this one may look).
std::set<unsigned long> socket_inodes(std::int64_t process_id) {
    std::set<unsigned long> inodes;
    const std::string folder = "/proc/" + std::to_string(process_id) + "/fd";
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) return inodes;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
    }
    return inodes;
}

}  // namespace

PortListeners loopback_listeners(int first, int last, std::int64_t process_id) {
    PortListeners result;
    std::vector<Socket> sockets;
    if (!read_table("/proc/net/tcp", false, first, last, sockets)) {
        result.problem = "/proc/net/tcp cannot be read";
        return result;
    }
    // Without IPv6 the kernel has no tcp6 table, and nothing listens there.
    read_table("/proc/net/tcp6", true, first, last, sockets);
    result.known = true;
    if (sockets.empty()) return result;

    const std::set<unsigned long> held =
        process_id > 0 ? socket_inodes(process_id) : std::set<unsigned long>{};
    const auto own_uid = static_cast<unsigned long>(::geteuid());
    for (const Socket& socket : sockets) {
        PortListener listener;
        listener.port = socket.port;
        listener.owner_user = std::to_string(socket.uid);
        listener.of_current_user = socket.uid == own_uid;
        listener.of_process = held.count(socket.inode) > 0;
        if (listener.of_process) listener.owner_process = process_id;
        result.listeners.push_back(listener);
    }
    return result;
}

}  // namespace kiv
