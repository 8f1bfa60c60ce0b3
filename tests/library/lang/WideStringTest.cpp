/*
 * Checks TeskWideString_. toString and fromString convert between wide text and narrow strings in
 * CP932, whatever the process locale. fromBytes and the holder's constructor decode with the
 * character set of the locale they are given. ASCII passes through byte for byte, a character with
 * no CP932 form is dropped, and fromString reads a C string only up to its first zero byte.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "library/lang/TeskBytes_.h"
#include "library/lang/TeskLocale.h"
#include "library/lang/TeskWideString_.h"
#include "tests/library/lang/ConverterTestSupport.h"

namespace {

using tesk::lang::TeskBytes_;
using tesk::lang::TeskLocale;
using tesk::lang::TeskWideString_;

TEST(WideStringTest, EmptyTextBothWays) {
    EXPECT_EQ(TeskWideString_::toString(L""), "");
    EXPECT_EQ(TeskWideString_::fromString(""), L"");
}

TEST(WideStringTest, AsciiGoesThroughByteForByte) {
    std::wstring ascii;
    // Units run from 1 to 0x7F; zero is left out because fromString stops at the first zero byte.
    for (wchar_t unit = 1; unit < 0x80; ++unit) {
        ascii.push_back(unit);
    }
    const std::string narrow = TeskWideString_::toString(ascii);
    ASSERT_EQ(narrow.size(), ascii.size());
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(narrow[i]), ascii[i]);
    }
    EXPECT_EQ(TeskWideString_::fromString(narrow.c_str()), ascii);
}

TEST(WideStringTest, ConversionsUseCp932) {
    // Zero units are converted too; the result holds exactly the converted bytes.
    EXPECT_EQ(TeskWideString_::toString(std::wstring(L"\x3042\0\xFF71", 3)),
              std::string("\x82\xA0\0\xB1", 4));
    // The e with an acute accent has no CP932 form and is dropped, so four units give three bytes.
    EXPECT_EQ(TeskWideString_::toString(L"caf\xE9"), "caf");
    EXPECT_EQ(TeskWideString_::fromString("\x82\xA0"
                                          "A"),
              L"\x3042"
              L"A");
}

TEST(WideStringTest, FromStringStopsAtTheFirstZeroByte) {
    const char text[] = "AB\0CD";
    EXPECT_EQ(TeskWideString_::fromString(text), L"AB");
}

TEST(WideStringTest, Cp932WhateverTheProcessLocale) {
    const std::string earlier = std::setlocale(LC_ALL, nullptr);
    // The process locale is UTF-8 only for the two conversions. It is put back before the checks,
    // so a failing check cannot leave it changed.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    }
    const std::string narrow = TeskWideString_::toString(L"\x3042");
    const std::wstring wide = TeskWideString_::fromString("\x82\xA0");
    std::setlocale(LC_ALL, earlier.c_str());
    EXPECT_EQ(narrow, "\x82\xA0");
    EXPECT_EQ(wide, L"\x3042");
}

TEST(WideStringTest, FromBytesUsesTheLocalesCharacterSet) {
    const TeskBytes_ bytes(4, reinterpret_cast<const std::uint8_t*>("A\0B\0"));
    // The same four bytes read as UTF-16 give "AB", while CP932 maps each byte, zero bytes
    // included, to a unit of its own.
    EXPECT_EQ(TeskWideString_::fromBytes(bytes, TeskLocale(L".UTF-16")), L"AB");
    EXPECT_EQ(TeskWideString_::fromBytes(bytes, TeskLocale(L".CP932")), std::wstring(L"A\0B\0", 4));
}

TEST(WideStringTest, Holder) {
    EXPECT_EQ(TeskWideString_().getValue(), L"");
    const TeskBytes_ bytes(2, reinterpret_cast<const std::uint8_t*>("\x82\xA0"));
    // The constructor decodes the two CP932 bytes into one wide unit.
    const TeskWideString_ fromBytes(bytes, TeskLocale(L".CP932"));
    EXPECT_EQ(fromBytes.getValue(), L"\x3042");

    TeskWideString_ assigned(L"old");
    assigned = fromBytes;
    EXPECT_EQ(assigned.getValue(), L"\x3042");
}

}  // namespace
