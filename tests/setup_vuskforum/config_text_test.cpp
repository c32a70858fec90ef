/*
 * Compares the output of jsonString and configText byte for byte with expected text that is
 * spelled out in full. One test sends all 256 byte values through jsonString, another runs a table
 * of settings through configText, and the last checks the sizes of the smallest texts. Since whole
 * texts are compared, the order of the members, the indent of two blanks and the missing final
 * line feed are all fixed here. A change to the file's form has to be made in these tables too.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup_vuskforum/forum_config.h"
#include "setup_vuskforum/json_text.h"

namespace vusk {
namespace {

using namespace std::string_literals;

TEST(JsonString, EscapesEveryByteByTheTable) {
  const char* const controlEscapes[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000E", "\\u000F",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001A", "\\u001B", "\\u001C", "\\u001D", "\\u001E", "\\u001F",
  };
  for (int value = 0; value < 256; ++value) {
    // Count and character, so that value 0 gives a string of one NUL byte and not an empty one.
    const std::string byte(1, static_cast<char>(value));
    // Bytes that no line below changes are expected as they are, including 127 and those from 128
    // up.
    std::string expected = byte;
    if (value < 32) expected = controlEscapes[value];
    if (value == '"') expected = "\\\"";
    if (value == '\\') expected = "\\\\";
    EXPECT_EQ(jsonString(byte), "\"" + expected + "\"") << "byte " << value;
  }
  EXPECT_EQ(jsonString(""), "\"\"");
  // A UTF-8 letter, an invalid sequence and a solidus pass unchanged.
  EXPECT_EQ(jsonString("\xc3\xa9 \xff\xc3 a/b"), "\"\xc3\xa9 \xff\xc3 a/b\"");
}

struct ConfigCase {
  const char* what;
  std::string name, title, hostname;
  RecaptchaKeys recaptcha;
  SmtpSettings smtp;
  bool isDev;
  // An empty ga leaves the member out of the text, while a single blank is kept and written.
  std::string dbPath, ga;
  std::string expected;
};

// Literals with a NUL need the s suffix, since a plain literal would end at the NUL when it
// becomes a string. The empty braces give empty texts and smtpTls false.
const ConfigCase configCases[] = {
    {"all empty",
     "",
     "",
     "",
     {},
     {},
     false,
     "",
     "",
     "{\n"
     "  \"name\": \"\",\n"
     "  \"title\": \"\",\n"
     "  \"hostname\": \"\",\n"
     "  \"recaptchaSiteKey\": \"\",\n"
     "  \"recaptchaSecretKey\": \"\",\n"
     "  \"smtpAddress\": \"\",\n"
     "  \"smtpUser\": \"\",\n"
     "  \"smtpPassword\": \"\",\n"
     "  \"smtpFromAddr\": \"\",\n"
     "  \"smtpTls\": false,\n"
     "  \"isDev\": false,\n"
     "  \"dbPath\": \"\"\n"
     "}"},
    {"isDev true and ga of one blank",
     "",
     "",
     "",
     {},
     {},
     true,
     "",
     " ",
     "{\n"
     "  \"name\": \"\",\n"
     "  \"title\": \"\",\n"
     "  \"hostname\": \"\",\n"
     "  \"recaptchaSiteKey\": \"\",\n"
     "  \"recaptchaSecretKey\": \"\",\n"
     "  \"smtpAddress\": \"\",\n"
     "  \"smtpUser\": \"\",\n"
     "  \"smtpPassword\": \"\",\n"
     "  \"smtpFromAddr\": \"\",\n"
     "  \"smtpTls\": false,\n"
     "  \"isDev\": true,\n"
     "  \"dbPath\": \"\",\n"
     "  \"ga\": \" \"\n"
     "}"},
    {"every member its own value, escapes",
     "My \"Forum\"",
     "a\\b\tc\x0b\x1f\xc3\xa9",
     "forum.example",
     {"site", "se\ncret"},
     {"smtp.example:465", "mailer", "p\x7f\x01", "f@x", true},
     false,
     "vuskforum.db",
     "UA-1",
     "{\n"
     "  \"name\": \"My \\\"Forum\\\"\",\n"
     "  \"title\": \"a\\\\b\\tc\\u000b\\u001F\xc3\xa9\",\n"
     "  \"hostname\": \"forum.example\",\n"
     "  \"recaptchaSiteKey\": \"site\",\n"
     "  \"recaptchaSecretKey\": \"se\\ncret\",\n"
     "  \"smtpAddress\": \"smtp.example:465\",\n"
     "  \"smtpUser\": \"mailer\",\n"
     "  \"smtpPassword\": \"p\x7f\\u0001\",\n"
     "  \"smtpFromAddr\": \"f@x\",\n"
     "  \"smtpTls\": true,\n"
     "  \"isDev\": false,\n"
     "  \"dbPath\": \"vuskforum.db\",\n"
     "  \"ga\": \"UA-1\"\n"
     "}"},
    {"NUL bytes are escaped, not cut",
     "a\0b"s,
     "",
     "",
     {},
     {},
     false,
     "\0"s,
     "\0"s,
     "{\n"
     "  \"name\": \"a\\u0000b\",\n"
     "  \"title\": \"\",\n"
     "  \"hostname\": \"\",\n"
     "  \"recaptchaSiteKey\": \"\",\n"
     "  \"recaptchaSecretKey\": \"\",\n"
     "  \"smtpAddress\": \"\",\n"
     "  \"smtpUser\": \"\",\n"
     "  \"smtpPassword\": \"\",\n"
     "  \"smtpFromAddr\": \"\",\n"
     "  \"smtpTls\": false,\n"
     "  \"isDev\": false,\n"
     "  \"dbPath\": \"\\u0000\",\n"
     "  \"ga\": \"\\u0000\"\n"
     "}"},
};

TEST(ConfigText, IsExactlyTheFileForm) {
  for (const ConfigCase& c : configCases) {
    EXPECT_EQ(configText(c.name, c.title, c.hostname, c.recaptcha, c.smtp, c.isDev, c.dbPath, c.ga),
              c.expected)
        << c.what;
  }
}

// "true" is one byte shorter than "false", so each flag that is set takes one byte off: 240, 239,
// 238. A ga of one quotation mark adds 12 bytes and the two of its escape, which makes 254.
TEST(ConfigText, SizesOfTheEmptyForms) {
  EXPECT_EQ(configText("", "", "", {}, {}, false, "", "").size(), 240u);
  EXPECT_EQ(configText("", "", "", {}, {}, true, "", "").size(), 239u);
  SmtpSettings tls;
  tls.tls = true;
  EXPECT_EQ(configText("", "", "", {}, tls, true, "", "").size(), 238u);
  // "ga" adds 12 bytes and its escaped text.
  EXPECT_EQ(configText("", "", "", {}, {}, false, "", "\"").size(), 240u + 12 + 2);
}

}  // namespace
}  // namespace vusk
