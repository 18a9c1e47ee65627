#ifndef KYPLATFORM_SOCKET_H
#define KYPLATFORM_SOCKET_H

// A small blocking TCP client over POSIX sockets, for the few places that speak a
// fixed protocol themselves (the timestamp authority). Every call is bounded by a
// deadline, so a silent peer can never hang the caller. Callable from C.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Milliseconds of a monotonic clock, for computing deadlines.
int64_t ky_socket_now_ms(void);

// Resolves host (IPv4) and connects to port, giving up at deadline_ms (a value of
// ky_socket_now_ms), the name lookup included. When the name has several
// addresses the last one is used. Returns a socket descriptor, or -1 (and
// *error, when given, names the step).
int ky_socket_connect(const char *host, int port, int64_t deadline_ms, const char **error);

// The name lookup ky_socket_connect uses: stores the address of host and
// returns 0, or -1 when the name is unknown. Null restores the system's.
// For tests, which stand in for name servers that do not answer.
struct sockaddr_in;
typedef int (*ky_socket_lookup_fn)(const char *host, struct sockaddr_in *address);
void ky_socket_set_lookup(ky_socket_lookup_fn lookup);

// Sends all of data before the deadline; returns 0, or -1 on failure.
int ky_socket_send_all(int fd, const void *data, size_t len, int64_t deadline_ms);

// Receives up to cap bytes, waiting at most timeout_ms and never past the deadline.
// Returns the count (0 when the peer closed), -1 on error, -2 on time-out.
long ky_socket_recv(int fd, void *buf, size_t cap, int timeout_ms, int64_t deadline_ms);

// Closes a descriptor returned by ky_socket_connect; -1 is ignored.
void ky_socket_close(int fd);

#ifdef __cplusplus
}
#endif

#endif
