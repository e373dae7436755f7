#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdint>

#include "loopback_socket.h"

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and stays up until it ends.
bool winsock_started() {
    // The static's initialiser runs once, even with several threads calling. A failed start is
    // remembered as well, so later calls return false without another try.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A negative time-out would make WSAPoll wait without end, so a passed deadline gives 0, which
// checks once and returns.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Undoes as_fd: -1 widens back to INVALID_SOCKET.
SOCKET handle(int fd) { return static_cast<SOCKET>(fd); }

// A non-blocking TCP socket that no child process inherits; INVALID_SOCKET on failure.
SOCKET new_socket() {
    if (!winsock_started()) return INVALID_SOCKET;
    // Asking for no inheritance at creation leaves no moment in which a process started by another
    // thread could receive the handle.
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        // No Socket owns the handle yet, so it is closed by hand on this path.
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Waits for the events; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    WSAPOLLFD p{handle(fd), events, 0};
    const int n = WSAPoll(&p, 1, remaining_ms(deadline));
    return n > 0;
}

// Winsock reports errors through WSAGetLastError, not errno. Call this directly after the failed
// call, before another Winsock call can replace the code.
bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }

// Turns off the gathering of small writes, so a short message does not wait for the
// acknowledgement of the one before it.
void no_delay(SOCKET s) {
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// Socket handles are kernel handles, which Windows keeps within 32 bits.
int as_fd(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

}  // namespace

Socket::~Socket() { close(); }

// The old handle is closed before the new one is taken. Without the self check, a move onto itself
// would close the socket it is meant to keep.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) closesocket(handle(fd_));
    fd_ = -1;
}

Socket Socket::connect_loopback(int port, int timeout_ms) {
    if (port <= 0 || port > 65535) return Socket();
    Socket s(as_fd(new_socket()));
    if (!s.valid()) return s;
    const sockaddr_in address = loopback(port);
    if (::connect(handle(s.fd_), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        // A non-blocking connect under way reports WSAEWOULDBLOCK here, where POSIX systems report
        // EINPROGRESS.
        if (!would_block()) return Socket();
        if (!wait_for(s.fd_, POLLWRNORM, Clock::now() + std::chrono::milliseconds(timeout_ms)))
            return Socket();
        // The end of the wait does not say how the attempt went; SO_ERROR holds 0 for a connection
        // made, or the reason it failed.
        int error = 0;
        int size = sizeof error;
        if (getsockopt(handle(s.fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                       &size) != 0 ||
            error != 0)
            return Socket();
    }
    no_delay(handle(s.fd_));
    return s;
}

bool Socket::send_all(const void* data, std::size_t size, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto* p = static_cast<const char*>(data);
    while (size > 0 && fd_ >= 0) {
        // Winsock takes the length as an int, so a larger size is cut into pieces of at most 65536
        // bytes. If each piece is taken whole, 150000 bytes go out as 65536, 65536 and 18928.
        const int chunk = size > 0x10000 ? 0x10000 : static_cast<int>(size);
        const int n = ::send(handle(fd_), p, chunk, 0);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && would_block()) {
            // The deadline is set once for the whole transfer, so progress does not extend it.
            if (!wait_for(fd_, POLLWRNORM, deadline)) return false;
        } else {
            return false;
        }
    }
    return size == 0;
}

Socket::Read Socket::recv_exact(void* data, std::size_t size, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        if (fd_ < 0) return Read::error;
        const std::size_t left = size - got;
        const int chunk = left > 0x10000 ? 0x10000 : static_cast<int>(left);
        const int n = ::recv(handle(fd_), p + got, chunk, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return got == 0 ? Read::closed : Read::error;
        } else if (would_block()) {
            // Once part of a message has been read, those bytes are gone from the stream and a
            // retry would start in its middle. A time-out is therefore reported as such only when
            // nothing has arrived.
            if (!wait_for(fd_, POLLRDNORM, deadline)) return got == 0 ? Read::timeout : Read::error;
        } else {
            return Read::error;
        }
    }
    return Read::ok;
}

Listener::~Listener() {
    if (fd_ >= 0) closesocket(handle(fd_));
}

Listener Listener::open(int port) {
    Listener l;
    if (port < 0 || port > 65535) return l;
    const SOCKET s = new_socket();
    if (s == INVALID_SOCKET) return l;
    // A port that another socket holds must stay refused (SO_REUSEADDR would share it here).
    const BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in address = loopback(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 8) != 0) {
        closesocket(s);
        return l;
    }
    // Reads back the bound address, which is how a caller that asked for port 0 learns its port.
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    l.fd_ = as_fd(s);
    l.port_ = ntohs(address.sin_port);
    return l;
}

Socket Listener::accept(int timeout_ms) {
    if (fd_ < 0) return Socket();
    if (!wait_for(fd_, POLLRDNORM, Clock::now() + std::chrono::milliseconds(timeout_ms)))
        return Socket();
    const SOCKET s = ::accept(handle(fd_), nullptr, nullptr);
    if (s == INVALID_SOCKET) return Socket();
    // An accepted socket takes the listener's non-blocking mode; it must not be inherited either.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    no_delay(s);
    return Socket(as_fd(s));
}

}  // namespace standin
