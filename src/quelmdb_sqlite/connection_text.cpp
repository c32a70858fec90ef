#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {

ClientConfig connectionConfig(std::string_view connection, std::string_view user,
                              std::string_view password, std::string_view database) {
  ClientConfig config = defaultConfig();
  const std::size_t firstColon = connection.find(':');
  if (firstColon != std::string_view::npos) {
    config.host = std::string(connection.substr(0, firstColon));
    // The port is the text up to the next colon or the end; whatever
    // follows a second colon is never looked at.
    const std::string_view rest = connection.substr(firstColon + 1);
    config.port = parseInteger(rest.substr(0, rest.find(':')));
  } else if (!connection.empty()) {
    config.host = std::string(connection);
  }
  // Always replaced, so the defaults survive only when the caller passes them.
  config.database = std::string(database);
  config.user = std::string(user);
  config.password = std::string(password);
  return config;
}

}  // namespace vusk
