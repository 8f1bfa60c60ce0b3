/*
 * Tests the conversion between native narrow text and wide text, and a wide compare that ignores
 * case. widenNative reads UTF-8 into UTF-16 units and turns each byte it cannot decode into the
 * unit 0xDC00 plus that byte. narrowNative reverses this and refuses any surrogate that is neither
 * part of a valid pair nor such an escaped byte. One table of byte strings drives both the decode
 * test and the round-trip test, so a row added there is checked both ways.
 */
#include "platform/WideText.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    // Rows with an embedded NUL build this string and the expected units with explicit lengths, so
    // the NUL stays part of the text.
    std::string bytes;
    std::wstring units;
};

// Each byte of an invalid sequence is escaped on its own: the overlong C0 AF becomes DCC0 DCAF
// rather than one unit for the whole sequence.
const DecodeCase kDecodeCases[] = {
    {"ascii", "abc", L"abc"},
    {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    {"two bytes", "\xC3\xA9", L"\x00E9"},
    {"three bytes", "\xE2\x82\xAC", L"\x20AC"},
    {"largest three bytes", "\xEF\xBF\xBF", L"\xFFFF"},
    {"four bytes as a pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    {"largest code point", "\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},
    {"stray continuation", "a\x80z", L"a\xDC80z"},
    {"byte ff", "\xFF", L"\xDCFF"},
    {"overlong two bytes", "\xC0\xAF", L"\xDCC0\xDCAF"},
    {"overlong three bytes", "\xE0\x80\xAF", L"\xDCE0\xDC80\xDCAF"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", L"\xDCF0\xDC8F\xDCBF\xDCBF"},
    {"encoded surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
    {"lead byte f5", "\xF5\x80\x80\x80", L"\xDCF5\xDC80\xDC80\xDC80"},
    {"truncated at the end", "x\xE2\x82", L"x\xDCE2\xDC82"},
    {"lead followed by ascii", "\xC3(", L"\xDCC3("},
};

TEST(WideTextTest, WidensUtf8AndEscapesEveryInvalidByte) {
    for (const DecodeCase& c : kDecodeCases) {
        EXPECT_EQ(platform::widenNative(c.bytes), c.units) << c.name;
    }
}

TEST(WideTextTest, EveryByteSequenceSurvivesTheRoundTrip) {
    for (const DecodeCase& c : kDecodeCases) {
        std::string back;
        ASSERT_TRUE(platform::narrowNative(platform::widenNative(c.bytes), back)) << c.name;
        EXPECT_EQ(back, c.bytes) << c.name;
    }
}

TEST(WideTextTest, PointerFormTakesTheLengthGiven) {
    EXPECT_EQ(platform::widenNative("abcdef", 3), L"abc");
    // A length of 1 cuts the two-byte sequence after its lead byte, so the lone C3 is escaped to
    // DCC3 and nothing past the given length is read.
    EXPECT_EQ(platform::widenNative("\xC3\xA9", 1), L"\xDCC3");
}

TEST(WideTextTest, NarrowsToUtf8AndEscapedBytes) {
    const struct {
        std::wstring units;
        std::string bytes;
    } cases[] = {
        {L"", ""},
        {L"\x00E9\x20AC", "\xC3\xA9\xE2\x82\xAC"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {L"\xDC80\xDCFF", "\x80\xFF"},
        {L"\x07FF\x0800", "\xDF\xBF\xE0\xA0\x80"},
    };
    for (const auto& c : cases) {
        // The output starts with text in it, so this fails if narrowNative appends instead of
        // replacing.
        std::string out = "stale";
        ASSERT_TRUE(platform::narrowNative(c.units, out));
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(WideTextTest, RefusesSurrogatesThatNameNoByte) {
    const std::wstring cases[] = {
        L"\xD800",        // high surrogate at the end
        L"\xD800\x0041",  // high surrogate before a non-surrogate
        L"\xD800\xD800",  // two high surrogates
        L"\xDE00\xD83D",  // a pair in the wrong order
        L"a\xDC00",       // low surrogate below the escaped bytes
        L"\xDC7F",        // escaped range ends below at DC80
        L"\xDD00",        // and above at DCFF
    };
    for (const std::wstring& units : cases) {
        std::string out;
        EXPECT_FALSE(platform::narrowNative(units, out)) << testing::PrintToString(units);
    }
}

// Only the sign of wcsicmp is checked, so each result is reduced to -1, 0 or 1 first.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(WideTextTest, CompareFoldsOnlyAsciiLetters) {
    const struct {
        const wchar_t* left;
        const wchar_t* right;
        int expected;
    } cases[] = {
        {L"abc", L"ABC", 0},
        {L"C:\\Dir", L"c:\\dIR", 0},
        {L"", L"", 0},
        {L"a", L"b", -1},
        {L"B", L"a", 1},
        {L"ab", L"abc", -1},
        {L"abc", L"ab", 1},
        // '_' lies between the cases: folding to lower case puts it before every letter.
        {L"_", L"A", -1},
        {L"[", L"a", -1},
        {L"\x00E9", L"\x00C9", 1},  // no folding beyond ASCII
        {L"\xFFFF", L"a", 1},       // units compare unsigned
        {L"\x00FF", L"\xFF00", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(platform::wcsicmp(c.left, c.right)), c.expected)
            << testing::PrintToString(std::wstring(c.left));
        // Swapping the arguments must flip the sign.
        EXPECT_EQ(sign(platform::wcsicmp(c.right, c.left)), -c.expected);
    }
}

}  // namespace
