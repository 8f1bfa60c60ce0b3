/*
 * Tests the process-wide string/bytes converter through helpers that convert one way or the other
 * under a named code page. Case-insensitive text in that name picks the UTF-16, UTF-32 or UTF-8
 * branch, and any other name goes to a code page branch handed to boost.locale. Unknown or
 * too-long names fail with boost.locale's charset error, and a locale with no code page is refused
 * by the library's own exception. The remaining tests trace how each branch treats truncated
 * input, lone surrogates and characters it cannot convert.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/locale/encoding_errors.hpp>

#include "library/lang/TeskStringBytesConverter.h"
#include "library/rt/TeskIllegalArgumentException.h"
#include "tests/library/lang/ConverterTestSupport.h"

namespace {

using tesk::lang::TeskBytes_;
using tesk::lang::TeskLocale;
using tesk::lang::_sbconv::TeskStringBytesConverter;
using tesk_test::Bytes;
using tesk_test::toBytes;
using tesk_test::toWide;
using CharsetError = boost::locale::conv::invalid_charset_error;

// "A" and U+1F600, which every branch writes differently.
const std::wstring kProbe = L"A\xD83D\xDE00";
// Little-endian UTF-16: 'A' as 41 00, then the pair as two units, each low byte first.
const Bytes kProbeUtf16 = {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
// Little-endian UTF-32: 'A' and the pair's joined code point, four bytes each.
const Bytes kProbeUtf32 = {0x41, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00};
// UTF-8: 'A' as one byte and the pair as one four-byte sequence.
const Bytes kProbeUtf8 = {0x41, 0xF0, 0x9F, 0x98, 0x80};

TEST(ConverterTest, InstanceIsOneForTheProcess) {
    TeskStringBytesConverter* first = TeskStringBytesConverter::getInstance();
    ASSERT_NE(first, nullptr);
    // A second call must return the same pointer, so there is one instance for the process.
    EXPECT_EQ(TeskStringBytesConverter::getInstance(), first);
}

TEST(ConverterTest, TheCodePageChoosesTheEncoding) {
    struct Case {
        const wchar_t* codePage;
        const Bytes* probe;
    };
    // Case and surrounding characters do not matter, and BE or LE suffixes still give
    // little-endian output; UTF-7 and bare "utf" land in the UTF-32 branch, as the expected bytes
    // show.
    const Case cases[] = {
        {L"UTF-16", &kProbeUtf16},   {L"utf-16", &kProbeUtf16},   {L"UTF16", &kProbeUtf16},
        {L"UTF-16BE", &kProbeUtf16}, {L"UTF-16LE", &kProbeUtf16}, {L"xUtF16y", &kProbeUtf16},
        {L"UTF-32", &kProbeUtf32},   {L"UTF-32BE", &kProbeUtf32}, {L"UTF32", &kProbeUtf32},
        {L"UTF-7", &kProbeUtf32},    {L"utf", &kProbeUtf32},      {L"UTF-8", &kProbeUtf8},
        {L"utf-8", &kProbeUtf8},     {L"Utf8", &kProbeUtf8},      {L"UTF8", &kProbeUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << testing::PrintToString(c.codePage));
        // Each name is checked both ways against the same probe bytes.
        EXPECT_EQ(toBytes(kProbe, c.codePage), *c.probe);
        EXPECT_EQ(toWide(*c.probe, c.codePage), kProbe);
    }
}

TEST(ConverterTest, CodePageBranchHandsTheNameOverAsTheLocaleHasIt) {
    struct Case {
        std::wstring codePage;
        const char* name;
    };
    // Every name here is refused, so each case checks only the name text the error message
    // reports.
    const Case cases[] = {
        // Both "UTF-8" and "UTF-16": the code page branch, which boost.locale refuses.
        {L"UTF-8 UTF-16", "UTF-8 UTF-16"},
        {L"No-Such_Charset", "No-Such_Charset"},
        // The low byte of each unit; the name ends at a unit whose low byte is zero.
        {L"No\x0153uch", "NoSuch"},
        {L"NOPE\x0100"
         L"CP932",
         "NOPE"},
        {std::wstring(L"NOPE\0CP932", 10), "NOPE"},
        {std::wstring(111, L'x'), nullptr},
    };
    for (const Case& c : cases) {
        // The message is boost.locale's prefix followed by the name as handed over; for the
        // 111-unit case, all 111 units.
        const std::string expected = std::string("Invalid or unsupported charset:") +
                                     (c.name ? c.name : std::string(111, 'x'));
        // Empty and one-byte input both fail, so the charset is checked even when there is nothing
        // to convert.
        for (const Bytes& input : {Bytes{}, Bytes{0x41}}) {
            try {
                toWide(input, c.codePage);
                ADD_FAILURE() << "no error for " << expected;
            } catch (const CharsetError& e) {
                EXPECT_EQ(e.what(), expected);
            }
            try {
                // The bytes widened unit by unit serve as the text for the other direction.
                toBytes(std::wstring(input.begin(), input.end()), c.codePage);
                ADD_FAILURE() << "no error for " << expected;
            } catch (const CharsetError& e) {
                EXPECT_EQ(e.what(), expected);
            }
        }
    }
}

TEST(ConverterTest, ANameLongerThanItsRoomIsRefusedNotCut) {
    // Cut to its room the name would be CP932 and convert.
    std::wstring codePage = L"CP932\x0100";
    // Padded to exactly 111 units; unit 0x0100 has a low byte of zero, so the name handed over
    // ends as CP932 and the conversion works.
    codePage.append(111 - codePage.size(), L'x');
    EXPECT_EQ(toBytes(L"\x3042", codePage), (Bytes{0x82, 0xA0}));

    // One unit more and the whole name is refused, though its text up to the zero byte is
    // unchanged.
    codePage.push_back(L'x');
    EXPECT_THROW(toBytes(L"\x3042", codePage), CharsetError);
    EXPECT_THROW(toWide({0x82, 0xA0}, codePage), CharsetError);
    try {
        // A 200-unit name is refused too, with a message holding only its first 111 units.
        toWide({}, std::wstring(200, L'y'));
        FAIL() << "no error";
    } catch (const CharsetError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid or unsupported charset:" + std::string(111, 'y'));
    }
}

TEST(ConverterTest, EmptyCodePageIsRefusedBeforeAnyConversion) {
    // A locale with no code page part; the refusal comes before any conversion, for empty and
    // non-empty text alike.
    const TeskLocale noCodePage(L"ja_JP");
    TeskStringBytesConverter* converter = TeskStringBytesConverter::getInstance();
    for (const std::wstring& text : {std::wstring(), std::wstring(L"abc")}) {
        // Zero-filled, since the bytes are never read once the code page is refused.
        const TeskBytes_ bytes(text.size(), nullptr);
        try {
            converter->toWideString(bytes, noCodePage);
            ADD_FAILURE() << "no exception";
        } catch (const tesk::_rt::TeskIllegalArgumentException& e) {
            EXPECT_EQ(e.getWhere(), L"tesk::lang::_sbconv::TeskStringBytesGeneralConverter");
            EXPECT_EQ(e.getLine(), 81);
            // The refusal carries an empty message.
            EXPECT_EQ(e.getMessage(), L"");
        }
        try {
            // delete frees the buffer if toBytes returns one instead of throwing.
            delete converter->toBytes(text, noCodePage);
            ADD_FAILURE() << "no exception";
        } catch (const tesk::_rt::TeskIllegalArgumentException& e) {
            EXPECT_EQ(e.getWhere(), L"tesk::lang::_sbconv::TeskStringBytesGeneralConverter");
            EXPECT_EQ(e.getLine(), 145);
        }
    }
}

TEST(ConverterTest, Utf16BytesToWide) {
    struct Case {
        Bytes bytes;
        std::wstring text;
    };
    // Decoding drops a trailing odd byte, a lone low unit and a high unit at the end. A high unit
    // followed by a non-low one is dropped together with that unit, as the 3D D8 41 00 case shows.
    // A BOM, NUL and FFFF pass through as ordinary units.
    const Case cases[] = {
        {{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}, L"A\xD83D\xDE00"},
        {{0x41, 0x00, 0x42}, L"A"},
        {{0x00, 0xDC}, L""},
        {{0x41, 0x00, 0x3D, 0xD8}, L"A"},
        {{0x3D, 0xD8, 0x41, 0x00}, L""},
        {{0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, L""},
        {{0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE, 0x42, 0x00}, L"B"},
        {{0x00, 0xDC, 0x3D, 0xD8, 0x00, 0xDE}, L"\xD83D\xDE00"},
        {{0xFF, 0xFE, 0x41, 0x00},
         L"\xFEFF"
         L"A"},
        {{0x00, 0x00, 0x41, 0x00}, std::wstring(L"\0A", 2)},
        {{0xFF, 0xDB, 0xFF, 0xDF, 0xFF, 0xFF}, L"\xDBFF\xDFFF\xFFFF"},
        {{}, L""},
        {{0x41}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(toWide(c.bytes, L"UTF-16"), c.text);
    }
}

TEST(ConverterTest, Utf32BytesToWide) {
    struct Case {
        Bytes bytes;
        std::wstring text;
    };
    // Dropped: values D800 to DFFF, values above 10FFFF such as 110000 and 80000041, and trailing
    // bytes short of four; 10FFFF, the largest kept, becomes the pair DBFF DFFF.
    const Case cases[] = {
        {{0x41, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00}, L"A\xD83D\xDE00"},
        {{0x00, 0xD8, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, L"A"},
        {{0xFF, 0xDF, 0x00, 0x00}, L""},
        {{0x00, 0x00, 0x11, 0x00}, L""},
        {{0x41, 0x00, 0x00, 0x80}, L""},
        {{0xFF, 0xFF, 0xFF, 0xFF}, L""},
        {{0xFF, 0xFF, 0x10, 0x00}, L"\xDBFF\xDFFF"},
        {{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, std::wstring(L"\xFFFF\0", 2)},
        {{0x41, 0x00, 0x00, 0x00, 0x42}, L"A"},
        {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, L"A"},
        {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00}, L"A"},
        {{}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(toWide(c.bytes, L"UTF-32"), c.text);
    }
}

TEST(ConverterTest, WideToUtfBytesLeavesLoneSurrogatesOut) {
    struct Case {
        std::wstring text;
        Bytes utf16;
        Bytes utf32;
    };
    // Encoding mirrors decoding: a trailing high and a lone low vanish, and a BOM or NUL is
    // written as an ordinary character.
    const Case cases[] = {
        {L"A\xD83D\xDE00", kProbeUtf16, kProbeUtf32},
        {L"A\xD800", {0x41, 0x00}, {0x41, 0x00, 0x00, 0x00}},
        {L"\xDC00"
         L"B",
         {0x42, 0x00},
         {0x42, 0x00, 0x00, 0x00}},
        // A high surrogate takes the unit after it along.
        {L"\xD800"
         L"BC",
         {0x43, 0x00},
         {0x43, 0x00, 0x00, 0x00}},
        {L"\xFEFF", {0xFF, 0xFE}, {0xFF, 0xFE, 0x00, 0x00}},
        {std::wstring(L"\0", 1), {0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
        {L"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(toBytes(c.text, L"UTF-16"), c.utf16);
        EXPECT_EQ(toBytes(c.text, L"UTF-32"), c.utf32);
    }
}

TEST(ConverterTest, Cp932BothWays) {
    struct Case {
        std::wstring text;
        Bytes bytes;
    };
    // CP932 round-trips ASCII, a NUL inside the text, a character written as two bytes and one
    // written as a single byte.
    const Case cases[] = {
        {L"\x3042", {0x82, 0xA0}},
        {L"A\x3042z", {0x41, 0x82, 0xA0, 0x7A}},
        {std::wstring(L"A\0B", 3), {0x41, 0x00, 0x42}},
        {L"\xFF71", {0xB1}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(toBytes(c.text, L"CP932"), c.bytes);
        EXPECT_EQ(toWide(c.bytes, L"CP932"), c.text);
    }
}

// Unlike the UTF branches, the code page loses only the unpaired high surrogate itself: the
// unit after it is read as it would be without it.
TEST(ConverterTest, CodePageDropsAnUnpairedHighSurrogateAlone) {
    struct Case {
        std::wstring text;
        Bytes cp932;
        Bytes utf8;
    };
    // The D83D D83D DE00 case shows the pair surviving the dropped high: UTF-8 writes it, while
    // CP932 has no form for it and writes nothing.
    const Case cases[] = {
        {L"\xD800"
         L"A",
         {0x41},
         {0x41}},
        {L"x\xDBFF"
         L"\x3042",
         {0x78, 0x82, 0xA0},
         {0x78, 0xE3, 0x81, 0x82}},
        // Another high surrogate after it still pairs with the low one that follows.
        {L"\xD800\xD800\xDC00"
         L"B",
         {0x42},
         {0xF0, 0x90, 0x80, 0x80, 0x42}},
        {L"\xD800\xD800"
         L"A",
         {0x41},
         {0x41}},
        {L"\xD83D\xD83D\xDE00", {}, {0xF0, 0x9F, 0x98, 0x80}},
        {L"A\xD800", {0x41}, {0x41}},
        {std::wstring(L"\xD800\0", 2), {0x00}, {0x00}},
        {L"\xD800\xDC00"
         L"\xD800",
         {},
         {0xF0, 0x90, 0x80, 0x80}},
        // A lone low surrogate goes alone as before.
        {L"\xDC00"
         L"A",
         {0x41},
         {0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Both code pages must drop the same units; only their byte forms differ.
        EXPECT_EQ(toBytes(c.text, L"CP932"), c.cp932);
        EXPECT_EQ(toBytes(c.text, L"UTF-8"), c.utf8);
    }
}

TEST(ConverterTest, Cp932SkipsWhatItCannotConvert) {
    // U+00E9 and U+1F600 have no CP932 form; lone surrogates never reach the code page.
    EXPECT_EQ(toBytes(L"a\xE9"
                      L"b\xD83D\xDE00"
                      L"c\xD800"
                      L"d\xDC00",
                      L"CP932"),
              (Bytes{0x61, 0x62, 0x63, 0x64}));
    // 0x82 without its second byte.
    EXPECT_EQ(toWide({0x41, 0x82}, L"CP932"), L"A");
}

}  // namespace
