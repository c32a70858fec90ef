// The setup tool's own settings and fixed choices.
#pragma once

#include <string>
#include <string_view>

namespace vusk {

// The two passwords of development and test runs. main fills them from
// the environment; everything below receives them as a plain value.
struct ToolSettings {
  // Password of the development administrator account.
  std::string devAdminPassword = "qevor";
  // Password of each of the eight rank accounts.
  std::string rankPassword = "qevor";
};

// Environment variables that override the defaults of ToolSettings.
inline constexpr const char* kDevAdminPasswordVariable = "VUSKFORUM_DEV_ADMIN_PASSWORD";
inline constexpr const char* kRankPasswordVariable = "VUSKFORUM_DEV_USER_PASSWORD";

// User name of the development administrator account.
inline constexpr std::string_view kDevAdminUsername = "admin";
// Mail domain of the accounts that development and test runs create.
inline constexpr std::string_view kLocalMailDomain = "localhost.local";
// Host name of the development and test forums.
inline constexpr std::string_view kLoopbackHostname = "localhost";
// Examples shown in the SMTP questions of the dialogue.
inline constexpr std::string_view kExampleSmtpHost = "mail.example.com";
inline constexpr std::string_view kExampleSenderAddress = "forum@example.com";
// Where the user registers the forum's reCAPTCHA keys.
inline constexpr std::string_view kRecaptchaAdminPage = "https://www.google.com/recaptcha/admin";

// Returns the user name at the local mail domain: "<username>@localhost.local".
inline std::string localMailAddress(std::string_view username) {
  std::string address(username);
  address += '@';
  address += kLocalMailDomain;
  return address;
}

}  // namespace vusk
