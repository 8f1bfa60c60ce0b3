#include "platform/WideFormat.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::formatString;
using platform::kTruncate;
using platform::snwprintf_s;

struct FormatCase {
    std::wstring actual;
    const wchar_t* expected;
};

TEST(WideFormatTest, ConvertsWithFlagsAndWidths) {
    const FormatCase cases[] = {
        {formatString(L"plain text"), L"plain text"},
        {formatString(L"%d|%d|%d", 0, -42, 7), L"0|-42|7"},
        {formatString(L"%d %d", INT_MIN, INT_MAX), L"-2147483648 2147483647"},
        {formatString(L"%u", 4294967295u), L"4294967295"},
        {formatString(L"%x|%x", 0xDEADBEEFu, 0u), L"deadbeef|0"},
        {formatString(L"%08x", 0xABCu), L"00000abc"},
        {formatString(L"%02d:%02d", 7, 12), L"07:12"},
        {formatString(L"%04d/%02d", 2024, 3), L"2024/03"},
        {formatString(L"[%5d][%-5d]", 42, 42), L"[   42][42   ]"},
        {formatString(L"[%05d]", -42), L"[-0042]"},
        {formatString(L"[%+d][%+d][% d][% d]", 5, -5, 5, -5), L"[+5][-5][ 5][-5]"},
        {formatString(L"[%+05d]", 5), L"[+0005]"},
        {formatString(L"[%-05d]", 5), L"[5    ]"},
        {formatString(L"[%+u][% x]", 5u, 10u), L"[5][a]"},
        {formatString(L"[%2d]", 12345), L"[12345]"},
        {formatString(L"[%*d][%*d]", 4, 7, -4, 7), L"[   7][7   ]"},
        {formatString(L"[%ls][%5ls][%-5ls]", L"ab", L"ab", L"ab"), L"[ab][   ab][ab   ]"},
        {formatString(L"[%05ls]", L"ab"), L"[000ab]"},
        {formatString(L"%ls", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {formatString(L"%hs", static_cast<const char*>(nullptr)), L"(null)"},
        {formatString(L"%ls", L"\xD83D\xDE00\x00E9"), L"\xD83D\xDE00\x00E9"},
        // Each byte is one unit of the same value, never sign-extended or decoded.
        {formatString(L"%hs", "a\xC3\xA9\xFF"), L"a\x00C3\x00A9\x00FF"},
        {formatString(L"[%4hs]", "ab"), L"[  ab]"},
        {formatString(L"100%%"), L"100%"},
        {formatString(L"%ls:L%d:%ls\n", L"where", 12, L"msg"), L"where:L12:msg\n"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// formatTo through a sink that records what it received.
class RecordingSink : public platform::FormatSink {
  public:
    void put(const wchar_t* units, std::size_t count) override { text.append(units, count); }
    std::wstring text;
};

bool recordFormat(RecordingSink& sink, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = platform::formatTo(sink, format, args);
    va_end(args);
    return ok;
}

TEST(WideFormatTest, UnknownOrIncompleteConversionFailsAfterTheTextBeforeIt) {
    const wchar_t* const formats[] = {L"ab%q",  L"ab%",  L"ab%l",   L"ab%h",
                                      L"ab%ld", L"ab%s", L"ab%.3d", L"ab%-"};
    for (const wchar_t* format : formats) {
        RecordingSink sink;
        EXPECT_FALSE(recordFormat(sink, format, 1)) << testing::PrintToString(format);
        EXPECT_EQ(sink.text, L"ab") << testing::PrintToString(format);
        EXPECT_EQ(formatString(format, 1), L"ab");
    }
    RecordingSink sink;
    EXPECT_FALSE(recordFormat(sink, nullptr));
    EXPECT_FALSE(recordFormat(sink, L"%99999999999d", 1));
    EXPECT_TRUE(recordFormat(sink, L"%d%%", 1));
}

struct BoundedCase {
    std::size_t bufferSize;
    std::size_t count;
    std::size_t textLength;
    int expected;
    std::size_t kept;  // units in the buffer before its NUL
};

TEST(WideFormatTest, BoundedFormsAnswerLikeTheWindowsRuntime) {
    const BoundedCase cases[] = {
        {2049, 2048, 2048, 2048, 2048},  // the logger's message: exactly 2,048 fits
        {2049, 2048, 2049, -1, 2048},
        {2049, 2048, 0, 0, 0},
        {2048, kTruncate, 2047, 2047, 2047},  // a logger line: at most 2,047
        {2048, kTruncate, 2048, -1, 2047},
        {128, kTruncate, 127, 127, 127},
        {128, kTruncate, 500, -1, 127},
        {10, 3, 3, 3, 3},
        {10, 3, 4, -1, 3},
        {4, 10, 3, 3, 3},
        {4, 10, 4, -1, 3},
        {1, kTruncate, 1, -1, 0},
    };
    for (const BoundedCase& c : cases) {
        std::vector<wchar_t> buffer(c.bufferSize + 1, L'#');
        const std::wstring text(c.textLength, L'x');
        const int result = snwprintf_s(buffer.data(), c.bufferSize, c.count, L"%ls", text.c_str());
        SCOPED_TRACE(testing::Message() << "size " << c.bufferSize << " count " << c.count
                                        << " length " << c.textLength);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(std::wstring(buffer.data()), std::wstring(c.kept, L'x'));
        // Nothing is written past the buffer's end.
        EXPECT_EQ(buffer[c.bufferSize], L'#');
    }
}

TEST(WideFormatTest, BoundedFormsReportFailedFormattingAndEmptyBuffers) {
    wchar_t buffer[16];
    EXPECT_EQ(snwprintf_s(buffer, 16, kTruncate, L"ok %d then %q", 5), -1);
    EXPECT_EQ(std::wstring(buffer), L"ok 5 then ");

    buffer[0] = L'#';
    EXPECT_EQ(snwprintf_s(buffer, 0, kTruncate, L"x"), -1);
    EXPECT_EQ(buffer[0], L'#');
    EXPECT_EQ(snwprintf_s(nullptr, 16, kTruncate, L"x"), -1);
}

}  // namespace
