// Full Unicode lower-casing. The same program runs in the Linux build and,
// cross-built, under Wine (tests/wine/text): the results must not depend on
// the system or its locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "src/main/text_case.h"

namespace {

struct Case {
  const char* name;
  std::string in, out;
};

const Case kCases[] = {
    {"empty", "", ""},
    {"ascii", "Report.PDF a-Z_09", "report.pdf a-z_09"},
    {"latin1_accents", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // ÉTÉ -> été
    {"greek_cyrillic", "\xCE\x91\xCE\x92\xCE\x93-\xD0\x94\xD0\x96", "\xCE\xB1\xCE\xB2\xCE\xB3-\xD0\xB4\xD0\xB6"},
    {"kelvin_sign", "\xE2\x84\xAA", "k"},
    {"ohm_sign", "\xE2\x84\xA6", "\xCF\x89"},
    {"angstrom_sign", "\xE2\x84\xAB", "\xC3\xA5"},
    {"capital_i_dot_above_to_two", "\xC4\xB0", "i\xCC\x87"},
    {"no_turkish_rule", "\xC4\xB0STANBUL I", "i\xCC\x87stanbul i"},
    {"capital_sharp_s", "\xE1\xBA\x9E", "\xC3\x9F"},
    {"small_sharp_s_stays", "\xC3\x9F", "\xC3\x9F"},
    {"title_case_dz", "\xC7\x85", "\xC7\x86"},
    {"cherokee", "\xE1\x8E\xA0", "\xEA\xAD\xB0"},           // U+13A0 -> U+AB70
    {"georgian_mtavruli", "\xE1\xB2\x90", "\xE1\x83\x90"},  // U+1C90 -> U+10D0
    {"deseret_non_bmp", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // U+10400 -> U+10428
    {"cjk_stays", "\xE6\x8A\xA5\xE5\x91\x8A.DOCX", "\xE6\x8A\xA5\xE5\x91\x8A.docx"},
    // The capital sigma: final after a cased letter when no cased letter
    // follows; case-ignorable characters (apostrophe, full stop, combining
    // marks) are looked through.
    {"sigma_final", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
    {"sigma_inside_word", "\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},
    {"sigma_alone", "\xCE\xA3", "\xCF\x83"},
    {"sigma_word_start", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},
    {"sigma_before_space", "\xCE\x91\xCE\xA3 \xCE\x91", "\xCE\xB1\xCF\x82 \xCE\xB1"},
    {"sigma_after_digit", "1\xCE\xA3", "1\xCF\x83"},
    {"sigma_final_before_mark", "\xCE\x91\xCE\xA3\xCC\x81", "\xCE\xB1\xCF\x82\xCC\x81"},
    {"sigma_ignorable_then_cased", "\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"},
    {"sigma_after_ignorable", "\xCE\x91.\xCE\xA3", "\xCE\xB1.\xCF\x82"},
    {"two_sigmas", "\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},
    // Bytes that are not valid UTF-8 stay as they are, and count as neither
    // cased nor case-ignorable next to a sigma.
    {"invalid_byte", "a\xFF" "B", "a\xFF" "b"},
    {"truncated_sequence", "A\xC3", "a\xC3"},
    {"overlong", "\xC0\xAF" "A", "\xC0\xAF" "a"},
    {"surrogate_bytes", "\xED\xA0\x80" "A", "\xED\xA0\x80" "a"},
    {"invalid_before_sigma", "\xCE\x91\xFF\xCE\xA3", "\xCE\xB1\xFF\xCF\x83"},
    {"invalid_after_sigma", "\xCE\x91\xCE\xA3\xFF\xCE\x91", "\xCE\xB1\xCF\x82\xFF\xCE\xB1"},
};

TEST(TextCase, FullLowerCaseTable) {
  for (const Case& c : kCases) EXPECT_EQ(shell::lower_case_full(c.in), c.out) << c.name;
}

// A locale the program switches to changes nothing.
TEST(TextCase, SameResultInAnyLocale) {
  for (const char* name : {"C", "C.UTF-8", "en_US.UTF-8", "tr_TR.UTF-8", ""}) {
    if (!std::setlocale(LC_ALL, name)) continue;
    for (const Case& c : kCases) EXPECT_EQ(shell::lower_case_full(c.in), c.out) << c.name << " in " << name;
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
