/*
 * Turns a host name into IPv4 endpoints through a blocking getaddrinfo call, and turns its
 * failures into exceptions that name the host.
 */
#include "quelmdb_client/internal/resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/errors.h"

namespace vusk {

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* list) const noexcept { ::freeaddrinfo(list); }
};

[[noreturn]] void raiseResolverError(const std::string& host, int resolverError, int errorNumber) {
  std::string message = "Couldn't resolve host " + host;
  // Only EAI_SYSTEM leaves a meaningful errno behind.
  if (resolverError == EAI_SYSTEM) message += " (" + osErrorText(errorNumber) + ")";
  message += ". Additional info: ";
  message += ::gai_strerror(resolverError);
  throw OSError(std::move(message));
}

}  // namespace

std::vector<asio::ip::tcp::endpoint> resolveIPv4(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // Fixing type and protocol keeps the resolver from listing an address once per socket type.
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  // No service name is passed, so the entries carry no useful port; the caller's is added to each
  // endpoint below.
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // Saved at once, because building the error message may itself change errno.
  const int errorNumber = errno;
  if (rc != 0) raiseResolverError(host, rc, errorNumber);
  // Owns the list from here on, so it is freed even when growing the vector throws.
  const std::unique_ptr<addrinfo, AddrInfoFree> list(found);

  std::vector<asio::ip::tcp::endpoint> addresses;
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
        entry->ai_addrlen < sizeof(sockaddr_in)) {
      continue;
    }
    sockaddr_in address;
    std::memcpy(&address, entry->ai_addr, sizeof address);
    const asio::ip::address_v4 ip(ntohl(address.sin_addr.s_addr));
    addresses.emplace_back(ip, port);
  }
  if (addresses.empty()) throw IOError("Couldn't resolve address: " + host);
  return addresses;
}

}  // namespace vusk
