// Host name resolution for connect: IPv4 stream addresses only.
#pragma once

#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace vusk {

// Returns the IPv4 TCP addresses of `host` with `port`, in the resolver's
// order. Blocks while the resolver works. Raises OSError ending in
// "Additional info: <the resolver's text>" when the name does not
// resolve, and IOError "Couldn't resolve address: <host>" when it yields
// no IPv4 address.
std::vector<asio::ip::tcp::endpoint> resolveIPv4(const std::string& host, std::uint16_t port);

}  // namespace vusk
