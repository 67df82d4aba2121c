#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "IdnName.h"

using namespace zarvent::probe;

namespace {

struct Case {
  const char* name;
  const char* shown;
};

// ACE forms as libidn2 encodes them (idn2_to_ascii_8z).
const Case kCases[] = {
    {"xn--mller-pc-65a.home.arpa", "m\xc3\xbcller-pc.home.arpa"},
    {"XN--MLLER-PC-65A.local", "M\xc3\xbcLLER-PC.local"},
    {"Xn--bcher-kva.example.",
     "b\xc3\xbc"
     "cher.example."},
    {"xn--fiq228c.xn--bcher-kva",
     "\xe4\xb8\xad\xe6\x96\x87.b\xc3\xbc"
     "cher"},
    {"plain-host.lan", "plain-host.lan"},
    {"", ""},
    {".", "."},
    // Bad labels stay as received, the good ones beside them still decode.
    {"xn--zz-.xn--bcher-kva",
     "xn--zz-.b\xc3\xbc"
     "cher"},
    {"xn--.local", "xn--.local"},
    // Valid punycode for U+0082 U+0081 U+0080: control characters.
    {"xn--abc.local", "xn--abc.local"},
    // Decodes, but IDNA does not allow the result (an emoji; a digit with a dot).
    {"xn--ls8h.local", "xn--ls8h.local"},
    {"xn--a-ecp.local", "xn--a-ecp.local"},
    {"axn--bcher-kva.local", "axn--bcher-kva.local"},
};

}  // namespace

TEST(IdnNameTest, AceLabelsDecodeOneByOne) {
  for (const Case& c : kCases) EXPECT_EQ(DecodeIdnName(c.name), c.shown) << c.name;
}

TEST(IdnNameTest, LocaleDoesNotMatter) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;
    for (const Case& c : kCases)
      EXPECT_EQ(DecodeIdnName(c.name), c.shown) << locale << " " << c.name;
  }
  std::setlocale(LC_ALL, before.c_str());
}

TEST(IdnNameTest, EmbeddedNulStaysAsReceived) {
  const std::string name("xn--bcher-kva\0x.local", 21);
  EXPECT_EQ(DecodeIdnName(name), name);
}
