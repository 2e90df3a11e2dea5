/*
 * Checks the run-time string functions against exact results. They cover case mapping beyond
 * ASCII, trimming, and comparison in binary and text mode. They also cover number parsing that
 * reports failure as an empty optional, and conversion between the host's ANSI code page and UTF-8
 * under a TempHost.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/api/Strings.h"
#include "support/TempHost.h"

TEST(Strings, CaseAndTrimAsTheRunTime) {
    EXPECT_EQ(vb::LCase("ÄRGER İzmir ΣΊΣΥΦΟΣ"), "ärger izmir σίσυφοσ");
    EXPECT_EQ(vb::UCase("straße ärger"), "STRAßE ÄRGER");
    // Only spaces are stripped; the tab and CR LF inside them stay.
    EXPECT_EQ(vb::Trim("  \tvalue\r\n  "), "\tvalue\r\n");
    EXPECT_EQ(vb::Trim("   "), "");
}

TEST(Strings, StrCompOrdersAndIgnoresCaseOnlyInTextMode) {
    struct Case {
        const char* a;
        const char* b;
        int binary;
        int text;
    };
    // Binary mode orders by code, so upper case sorts first and "ABC" against "abc" gives -1,
    // while text mode folds case, Cyrillic included; a prefix sorts before the longer text.
    const Case cases[] = {
        {"abc", "abc", 0, 0},          {"ABC", "abc", -1, 0},        {"Quarnel.INI", "quarnel.ini", -1, 0},
        {"МОСКВА", "москва", -1, 0},   {"abc", "abd", -1, -1},       {"abd", "ABC", 1, 1},
        {"abc", "abcd", -1, -1},       {"", "a", -1, -1},            {"\xff", "a", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vb::StrComp(c.a, c.b), c.binary) << c.a << " / " << c.b;
        EXPECT_EQ(vb::StrComp(c.a, c.b, vb::vbTextCompare), c.text) << c.a << " / " << c.b;
        // Swapping the operands must negate the text-mode result.
        EXPECT_EQ(vb::StrComp(c.b, c.a, vb::vbTextCompare), -c.text) << c.b << " / " << c.a;
    }
}

TEST(Strings, CDblOfGivesNothingWhereTheConversionFails) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // "&H" reads hex and "&O" octal, so 1F gives 31 and 17 gives 15. C's "0x" prefix, empty text
    // and trailing letters all yield nothing.
    const Case cases[] = {
        {" 12.5 ", 12.5}, {"-3e2", -300.0}, {"&H1F", 31.0}, {"&O17", 15.0},
        {"0x1", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vb::CDblOf(c.text), c.number) << c.text;
}

TEST(Strings, StrConvBetweenTheAnsiCodePageAndUnicode) {
    testsupport::TempHost host;
    EXPECT_EQ(vb::StrConv("Gr\xfc\xdf \x80", vb::vbUnicode), "Grüß €");
    EXPECT_EQ(vb::StrConv("Grüß €", vb::vbFromUnicode), "Gr\xfc\xdf \x80");
    // Each Cyrillic letter missing from the code page becomes one '?', so the round trip loses
    // them.
    EXPECT_EQ(vb::StrConv("Москва", vb::vbFromUnicode), "??????");
    EXPECT_EQ(vb::StrConv(vb::StrConv("Grüß Москва", vb::vbFromUnicode), vb::vbUnicode), "Grüß ??????");
}

TEST(Strings, CaseFoldKeyJoinsTextsThatDifferOnlyInCase) {
    EXPECT_EQ(platform::CaseFoldKey("İSTANBUL"), platform::CaseFoldKey("istanbul"));
    EXPECT_EQ(platform::CaseFoldKey("ΟΔΟΣ"), platform::CaseFoldKey("οδος"));
    // Folding keeps accents, so Ä and A stay apart.
    EXPECT_NE(platform::CaseFoldKey("Ärger"), platform::CaseFoldKey("Arger"));
}
