// TCP on the loopback interface only, for the stand-in peers. Every wait has a time limit.
#pragma once

#include <cstddef>

namespace standin {

class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects to 127.0.0.1:port; an invalid socket when nothing accepts within the time.
    static Socket connect_loopback(int port, int timeout_ms);

    bool valid() const { return fd_ >= 0; }
    void close();

    bool send_all(const void* data, std::size_t size, int timeout_ms);
    enum class Read { ok, closed, timeout, error };
    // Reads exactly `size` bytes; `closed` when the peer ended before the first byte.
    Read recv_exact(void* data, std::size_t size, int timeout_ms);

  private:
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int fd_ = -1;
};

class Listener {
  public:
    Listener() = default;
    ~Listener();
    Listener(Listener&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Listens on 127.0.0.1:port; port 0 takes any free port. Invalid when the port is taken.
    static Listener open(int port);

    bool valid() const { return fd_ >= 0; }
    int port() const { return port_; }
    // The next connection, or an invalid socket when none comes within the time.
    Socket accept(int timeout_ms);

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace standin
