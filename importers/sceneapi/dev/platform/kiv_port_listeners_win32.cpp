// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>
// clang-format on

#include <cstring>
#include <memory>
#include <vector>

#include "kiv_port_listeners.h"

namespace kiv {
namespace {

struct CloseHandle {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandle>;

// The table of listening TCP sockets with their owning processes for one address family; false
// when the system gives none.
bool listener_table(ULONG family, std::vector<unsigned char>& table) {
    DWORD size = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        table.resize(size ? size : 1);
        size = static_cast<DWORD>(table.size());
        const DWORD code = ::GetExtendedTcpTable(table.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (code == NO_ERROR) return true;
        // The table grows between the calls while sockets open; ask again with its new size.
        if (code != ERROR_INSUFFICIENT_BUFFER) return false;
    }
    return false;
}

// The port field holds the port in network order in its low 16 bits.
int port_of(DWORD field) { return static_cast<int>(((field & 0xFF) << 8) | ((field >> 8) & 0xFF)); }

bool reaches_loopback_v4(DWORD address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return address == 0 || (b[0] == 127 && b[1] == 0 && b[2] == 0 && b[3] == 1);
}

bool reaches_loopback_v6(const UCHAR* a) {
    static const unsigned char any[16] = {};
    static const unsigned char v6_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char v4_mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char v4_loopback[4] = {127, 0, 0, 1};
    if (std::memcmp(a, any, 16) == 0 || std::memcmp(a, v6_loopback, 16) == 0) return true;
    return std::memcmp(a, v4_mapped, 12) == 0 &&
           (std::memcmp(a + 12, v4_loopback, 4) == 0 || std::memcmp(a + 12, any, 4) == 0);
}

// The user of a process's token; empty when the process cannot be asked (it has ended, or it
// belongs to someone this process may not look at).
std::vector<unsigned char> token_user(HANDLE process) {
    std::vector<unsigned char> user;
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return user;
    const Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return user;
    user.resize(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) user.clear();
    return user;
}

PSID sid_of(std::vector<unsigned char>& user) {
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

std::string sid_text(PSID sid) {
    LPSTR text = nullptr;
    if (!sid || !::ConvertSidToStringSidA(sid, &text)) return std::string();
    std::string out(text);
    ::LocalFree(text);
    return out;
}

PortListener describe(int port, DWORD owner, std::int64_t process_id, PSID own_sid) {
    PortListener listener;
    listener.port = port;
    if (owner == 0) return listener;
    listener.owner_process = owner;
    listener.of_process = process_id > 0 && static_cast<std::int64_t>(owner) == process_id;
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner));
    if (!process) return listener;
    std::vector<unsigned char> user = token_user(process.get());
    PSID sid = sid_of(user);
    listener.owner_user = sid_text(sid);
    listener.of_current_user = sid && own_sid && ::EqualSid(sid, own_sid);
    return listener;
}

}  // namespace

PortListeners loopback_listeners(int first, int last, std::int64_t process_id) {
    PortListeners result;
    std::vector<unsigned char> v4, v6;
    if (!listener_table(AF_INET, v4)) {
        result.problem = "the system's table of TCP listeners cannot be read";
        return result;
    }
    // A system without IPv6 has no such table, and nothing listens there.
    const bool have_v6 = listener_table(AF_INET6, v6);
    result.known = true;

    // Windows names an owner for every socket (the system's own ones included); a table without
    // any owner comes from a system that does not track them.
    result.owners_told = false;
    const auto* all4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
    for (DWORD i = 0; i < all4->dwNumEntries && !result.owners_told; ++i)
        result.owners_told = all4->table[i].dwOwningPid != 0;
    if (have_v6) {
        const auto* all6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < all6->dwNumEntries && !result.owners_told; ++i)
            result.owners_told = all6->table[i].dwOwningPid != 0;
    }

    std::vector<unsigned char> own_user = token_user(::GetCurrentProcess());
    const PSID own_sid = sid_of(own_user);
    const auto* table4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
    for (DWORD i = 0; i < table4->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table4->table[i];
        const int port = port_of(row.dwLocalPort);
        if (port >= first && port <= last && reaches_loopback_v4(row.dwLocalAddr))
            result.listeners.push_back(describe(port, row.dwOwningPid, process_id, own_sid));
    }
    if (have_v6) {
        const auto* table6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < table6->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table6->table[i];
            const int port = port_of(row.dwLocalPort);
            if (port >= first && port <= last && reaches_loopback_v6(row.ucLocalAddr))
                result.listeners.push_back(describe(port, row.dwOwningPid, process_id, own_sid));
        }
    }
    return result;
}

}  // namespace kiv
