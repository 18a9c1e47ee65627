/*
 * Runs TCP over non-blocking descriptors and does its waiting in poll, so a wait can be cut to the
 * time left before an absolute deadline on the monotonic clock. Connecting goes through a name
 * lookup, on a helper thread unless the host is a numeric address, and then a connect that
 * completes in the background. Sending and receiving use the returned descriptor until the caller
 * closes it. The replaceable lookup function is shared by all connects and therefore atomic.
 */
#include "kyplatform_socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns an absolute deadline into a poll timeout. A past deadline gives 0, a check without
// waiting, and not a negative number, which poll would take as wait forever; a far one is capped
// at the largest int.
int remainingMs(int64_t deadline)
{
    const int64_t left = deadline - ky_socket_now_ms();
    if (left <= 0)
        return 0;
    return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// Waits until fd is ready for events or the time runs out: 1 ready, 0 time-out, -1 error.
int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p = { fd, events, 0 };
    for (;;) {
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

int systemLookup(const char *host, sockaddr_in *address)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return -1;
    int result = -1;
    for (addrinfo *a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof *address) {
            std::memcpy(address, a->ai_addr, sizeof *address);
            result = 0;
        }
    }
    freeaddrinfo(list);
    return result;
}

std::atomic<ky_socket_lookup_fn> g_lookup{ systemLookup };

// One name lookup, shared by the caller and the thread that runs it: a caller
// whose deadline passes leaves, and the thread finishes on its own.
struct Lookup
{
    // Guards the fields below, which the resolver thread writes and the caller reads.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = -1;
    sockaddr_in address;
};

// 0 with *address set, -1 when the name is unknown, -2 when the deadline
// passed first. The resolver cannot be interrupted, so it runs on a thread of
// its own and the caller waits only until the deadline.
int lookUp(const char *host, int64_t deadline, sockaddr_in *address)
{
    if (inet_pton(AF_INET, host, &address->sin_addr) == 1)
        return 0;
    // Shared ownership keeps the block alive for whichever side ends last: after a time-out the
    // detached thread still writes into it.
    auto lookup = std::make_shared<Lookup>();
    const ky_socket_lookup_fn resolve = g_lookup.load();
    try {
        // The name is copied because the caller's text may be gone by the time the resolver reads
        // it.
        std::thread([lookup, resolve, name = std::string(host)] {
            sockaddr_in found;
            std::memset(&found, 0, sizeof found);
            const int result = resolve(name.c_str(), &found);
            // Locked only after the resolver has returned: the timed wait must take the mutex
            // again to leave, so holding it during a slow lookup would defeat the deadline.
            std::lock_guard<std::mutex> guard(lookup->mutex);
            lookup->result = result;
            lookup->address = found;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        // No thread could be started; the caller sees this as a failed lookup.
        return -1;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers a result that arrived before the wait began, as well as spurious
    // wake-ups.
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(remainingMs(deadline)),
                               [&] { return lookup->finished; }))
        return -2;
    if (lookup->result != 0)
        return -1;
    address->sin_addr = lookup->address.sin_addr;
    return 0;
}

} // namespace

extern "C" void ky_socket_set_lookup(ky_socket_lookup_fn lookup)
{
    g_lookup.store(lookup ? lookup : systemLookup);
}

extern "C" int64_t ky_socket_now_ms(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

extern "C" int ky_socket_connect(const char *host, int port, int64_t deadline_ms, const char **error)
{
    const char *failure = nullptr;
    if (!host || !*host || port <= 0 || port > 65535) {
        if (error)
            *error = "no address";
        return -1;
    }

    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    const int found = lookUp(host, deadline_ms, &address);
    if (found != 0) {
        if (error)
            *error = found == -2 ? "host name lookup timed out" : "host name lookup failed";
        return -1;
    }
    address.sin_port = htons(static_cast<uint16_t>(port));

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = "socket failed";
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // A non-blocking connect usually returns at once with EINPROGRESS; another errno is a
        // final failure.
        if (errno != EINPROGRESS) {
            failure = "connect error";
        } else if (waitFor(fd, POLLOUT, remainingMs(deadline_ms)) <= 0) {
            failure = "connect timed out";
        } else {
            // Writability only says that the attempt has ended; SO_ERROR tells whether it
            // succeeded.
            int soError = 0;
            socklen_t len = sizeof soError;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
                failure = "connect error";
        }
    }
    if (failure) {
        close(fd);
        if (error)
            *error = failure;
        return -1;
    }
    return fd;
}

// Sends first and polls only when the socket's buffer is full, so the deadline is consulted just
// at those waits. A partial send moves p on: when 600 of 1000 bytes are taken, the next round
// offers the other 400. After -1, part of the data may already have gone out.
extern "C" int ky_socket_send_all(int fd, const void *data, size_t len, int64_t deadline_ms)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would by
        // default end the process.
        const ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, remainingMs(deadline_ms)) <= 0)
                return -1;
            continue;
        }
        return -1;
    }
    return 0;
}

extern "C" long ky_socket_recv(int fd, void *buf, size_t cap, int timeout_ms, int64_t deadline_ms)
{
    const int left = remainingMs(deadline_ms);
    // The shorter limit wins: a timeout_ms of 5000 with 1200 ms left waits 1200.
    const int wait = timeout_ms < left ? timeout_ms : left;
    const int ready = waitFor(fd, POLLIN, wait);
    if (ready == 0)
        return -2;
    if (ready < 0)
        return -1;
    for (;;) {
        const ssize_t n = recv(fd, buf, cap, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // poll can report data and recv still find none; that counts as a time-out, not an error.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -2;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

extern "C" void ky_socket_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
