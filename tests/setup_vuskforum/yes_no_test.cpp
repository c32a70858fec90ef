/*
 * Checks parseYesNo from both sides: a table of accepted spellings with their values, and a list
 * of answers that must raise ValueError with the typed text in its message.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "setup_vuskforum/dialogue.h"

namespace vusk {
namespace {

TEST(YesNoTest, ReadsTheTenWordsWhateverTheirCapitalsAndUnderscores) {
  const struct {
    std::string answer;
    bool value;
  } cases[] = {
      {"y", true},   {"yes", true},  {"true", true},   {"1", true},   {"on", true},
      {"YES", true}, {"Y", true},    {"True", true},   {"o_n", true}, {"_t_r_u_e_", true},
      {"n", false},  {"no", false},  {"false", false}, {"0", false},  {"off", false},
      {"No", false}, {"OFF", false}, {"N_O", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseYesNo(c.answer), c.value) << c.answer;
  }
}

// "_" is refused because nothing is left without its underscore. The last literal is split, since
// \xBF would otherwise take the following e as another hex digit.
TEST(YesNoTest, RefusesAnythingElseNamingTheAnswerAsTyped) {
  // Blanks are not ignored; only A-Z are lowered.
  for (const std::string answer : {" yes", "yes ", "", "_", "maybe", "2", "ja", "Y\xC3\x89S",
                                   "\xC3\xBF"
                                   "es"}) {
    try {
      parseYesNo(answer);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "accepted: " << answer;
    } catch (const ValueError& e) {
      EXPECT_EQ(e.message(), "cannot interpret as a bool: " + answer);
    }
  }
}

}  // namespace
}  // namespace vusk
