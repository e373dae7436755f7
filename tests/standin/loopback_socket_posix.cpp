#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// The cast keeps the low 16 bits, so 65537 would become port 1; callers check the range first.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Clamped at 0 because poll takes a negative time-out as a wait without end. At 0 it still reports
// events that are already there.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remaining_ms(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        // A signal ends poll early; the next round waits for the time left, not for the full limit
        // again.
        if (errno != EINTR) return false;
    }
}

}  // namespace

Socket::~Socket() { close(); }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Socket Socket::connect_loopback(int port, int timeout_ms) {
    if (port <= 0 || port > 65535) return Socket();
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid()) return s;
    const sockaddr_in address = loopback(port);
    if (::connect(s.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return Socket();
        if (!wait_for(s.fd_, POLLOUT, Clock::now() + std::chrono::milliseconds(timeout_ms)))
            return Socket();
        // Writable means just that the attempt has ended. A refused connection wakes poll too, and
        // SO_ERROR tells the two apart.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s.fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Socket();
    }
    const int one = 1;
    ::setsockopt(s.fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

bool Socket::send_all(const void* data, std::size_t size, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto* p = static_cast<const char*>(data);
    while (size > 0 && fd_ >= 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE
        // would end the process by default.
        const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (errno != EINTR && !wait_for(fd_, POLLOUT, deadline)) return false;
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
        const ssize_t n = ::recv(fd_, p + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            // An end between messages is normal, one inside a message is not: of 8 bytes, 0
            // received gives closed, 3 received gives error.
            return got == 0 ? Read::closed : Read::error;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_for(fd_, POLLIN, deadline)) return got == 0 ? Read::timeout : Read::error;
        } else if (errno != EINTR) {
            return Read::error;
        }
    }
    return Read::ok;
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

Listener Listener::open(int port) {
    Listener l;
    if (port < 0 || port > 65535) return l;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return l;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return l;
    }
    // For port 0 the system picks the port at bind, so the real number has to be read back.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    l.fd_ = fd;
    l.port_ = ntohs(address.sin_port);
    return l;
}

Socket Listener::accept(int timeout_ms) {
    if (fd_ < 0) return Socket();
    if (!wait_for(fd_, POLLIN, Clock::now() + std::chrono::milliseconds(timeout_ms)))
        return Socket();
    // On Linux an accepted socket does not take over the listener's non-blocking mode, so both
    // flags are asked for again.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return Socket();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return Socket(fd);
}

}  // namespace standin
