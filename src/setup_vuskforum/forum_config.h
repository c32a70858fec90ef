// The forum's configuration file "forum.json".
#pragma once

#include <string>
#include <string_view>

namespace vusk {

struct RecaptchaKeys {
  std::string siteKey;
  std::string secretKey;
};

struct SmtpSettings {
  std::string address;
  std::string user;
  std::string password;
  std::string fromAddr;
  bool tls = false;
};

// The exact text of "forum.json" for these values (no final line end).
std::string configText(std::string_view name, std::string_view title, std::string_view hostname,
                       const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                       std::string_view dbPath, std::string_view ga);

// Writes "forum.json" in the current directory, first moving an older,
// differing file aside with backup().
void initialiseConfig(std::string_view name, std::string_view title, std::string_view hostname,
                      const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                      std::string_view dbPath, std::string_view ga);

}  // namespace vusk
