// The forum's configuration file "forum.json".
#pragma once

#include <string>
#include <string_view>

namespace vusk {

// The forum's reCAPTCHA v2 keys.
struct RecaptchaKeys {
  std::string siteKey;
  std::string secretKey;
};

// How the forum sends e-mail.
struct SmtpSettings {
  std::string address;
  std::string user;
  std::string password;
  std::string fromAddr;
  bool tls = false;
};

// Returns the text of "forum.json" for these values: members in a fixed
// order, "ga" only when not empty, no line end after the closing brace.
std::string configText(std::string_view name, std::string_view title, std::string_view hostname,
                       const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                       std::string_view dbPath, std::string_view ga);

// Writes configText to "forum.json" in the current directory with
// replaceFile: an identical file is left as it is, an older differing one
// keeps its text under its backup name, and the new file its permission
// bits, owner and group (mode 0600 for a first file). IOError or OSError
// when a step fails.
void initialiseConfig(std::string_view name, std::string_view title, std::string_view hostname,
                      const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                      std::string_view dbPath, std::string_view ga);

}  // namespace vusk
