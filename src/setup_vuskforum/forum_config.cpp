/*
 * Builds the forum's settings as one JSON text in memory and hands it whole to replaceFile, so an
 * error while the text is being made leaves the disk untouched.
 */
#include "setup_vuskforum/forum_config.h"

#include "setup_vuskforum/file_system.h"
#include "setup_vuskforum/json_text.h"
#include "setup_vuskforum/replace_file.h"

namespace vusk {

std::string configText(std::string_view name, std::string_view title, std::string_view hostname,
                       const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                       std::string_view dbPath, std::string_view ga) {
  // Each value passes through jsonString or jsonBool on its way into the list; a new member needs
  // the same, as its second field is JSON text and not the raw answer.
  std::vector<JsonMember> members = {
      {"name", jsonString(name)},
      {"title", jsonString(title)},
      {"hostname", jsonString(hostname)},
      {"recaptchaSiteKey", jsonString(recaptcha.siteKey)},
      {"recaptchaSecretKey", jsonString(recaptcha.secretKey)},
      {"smtpAddress", jsonString(smtp.address)},
      {"smtpUser", jsonString(smtp.user)},
      {"smtpPassword", jsonString(smtp.password)},
      {"smtpFromAddr", jsonString(smtp.fromAddr)},
      {"smtpTls", jsonBool(smtp.tls)},
      {"isDev", jsonBool(isDev)},
      {"dbPath", jsonString(dbPath)},
  };
  if (!ga.empty()) members.push_back({"ga", jsonString(ga)});
  return prettyObject(members);
}

void initialiseConfig(std::string_view name, std::string_view title, std::string_view hostname,
                      const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                      std::string_view dbPath, std::string_view ga) {
  // Depends on the directory the process is in at this moment: started in /srv/forum, it gives
  // /srv/forum/forum.json.
  const std::string path = joinPath(currentDir(), "forum.json");
  const std::string text = configText(name, title, hostname, recaptcha, smtp, isDev, dbPath, ga);
  replaceFile(path, text);
}

}  // namespace vusk
