// Whether the client takes its two shortcuts through Asio's internals: an
// operation started in the caller instead of at the loop's next pass, and
// socket reads that know when the socket has been drained. Both are
// written against Asio 1.22.1 (its epoll reactor and its awaitable
// frames) and are built for that version on epoll alone; every other version, and
// a build with VUSK_PORTABLE_ASIO, uses Asio's public interface only
// (co_spawn and async_read_some), which does the same work with one more
// loop pass or system call per round trip.
#pragma once

#include <asio/detail/config.hpp>
#include <asio/version.hpp>

#if ASIO_VERSION == 102201 && defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT) && \
    !defined(VUSK_PORTABLE_ASIO)
#define VUSK_ASIO_FAST_PATH 1
#else
#define VUSK_ASIO_FAST_PATH 0
#endif
