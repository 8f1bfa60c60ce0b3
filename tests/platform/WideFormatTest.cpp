#include "platform/WideFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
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

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Where the wide family means something else than C's narrow printf, or Windows than glibc.
TEST(WideFormatTest, FollowsTheWindowsWideFamilyWhereItDiffersFromC) {
    const char bytes[3] = {'a', 'b', 'c'};  // no NUL: a precision must stop the reading
    const FormatCase cases[] = {
        // c and s are wide, C and S narrow; h narrows, l and w widen.
        {formatString(L"%s|%ls|%ws|%lS|%wS", L"w1", L"w2", L"w3", L"w4", L"w5"), L"w1|w2|w3|w4|w5"},
        {formatString(L"%S|%hs|%hS", "n1", "n2", "n3"), L"n1|n2|n3"},
        {formatString(L"%c%lc%wc%lC%wC", L'\x263A', L'b', L'c', L'd', L'e'),
         L"\x263A"
         L"bcde"},
        {formatString(L"%C%hc%hC", 'x', static_cast<char>(0xE9), 'z'), L"x\x00E9z"},
        {formatString(L"%S", "\xC3\xA9"), L"\x00C3\x00A9"},
        // A wide character is one 16-bit unit.
        {formatString(L"%c", 0x1F600), L"\xF600"},
        {formatString(L"[%.3hs][%.2S][%-5.1s]", bytes, bytes, L"wide"), L"[abc][ab][w    ]"},
        {formatString(L"[%.3ls][%.2hs][%8.1S]", static_cast<const wchar_t*>(nullptr),
                      static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)),
         L"[(nu][(n][       (]"},
        // The '0' flag pads text and characters with zeros.
        {formatString(L"[%05S][%03c][%-05s]", "ab", L'c', L"d"), L"[000ab][00c][d    ]"},
        // Microsoft's sizes: I32, I64, I (64 bits here); l is 32 bits.
        {formatString(L"%I64d|%I64u|%I64X", LLONG_MIN, ULLONG_MAX, 0xABCDEF0123456789ULL),
         L"-9223372036854775808|18446744073709551615|ABCDEF0123456789"},
        {formatString(L"%I32d|%I32x|%Iu|%Id", INT_MIN, 0xFFFFFFFFu, SIZE_MAX, PTRDIFF_MIN),
         L"-2147483648|ffffffff|18446744073709551615|-9223372036854775808"},
        {formatString(L"%ld|%lu|%lx|%ld|%d", 0x100000005L, ULONG_MAX, -2L, -1L, 7),
         L"5|4294967295|fffffffe|-1|7"},
        // L reads a long double and shows it as the double it is on Windows.
        {formatString(L"%Lf|%LG|%d", 2.5L, 0.1L, 9), L"2.500000|0.1|9"},
        // %p: all sixteen digits of the address, upper case, no "0x".
        {formatString(L"%p|%p", reinterpret_cast<void*>(0x1234abcdULL), nullptr),
         L"000000001234ABCD|0000000000000000"},
        {formatString(L"[%20p][%-18p][%.2p]", reinterpret_cast<void*>(0xFFFFFFFFFFFFFFFFULL),
                      reinterpret_cast<void*>(1), reinterpret_cast<void*>(0xA)),
         L"[    FFFFFFFFFFFFFFFF][0000000000000001  ][000000000000000A]"},
        // %a shows all thirteen hexadecimal digits unless a precision is given.
        {formatString(L"%a|%A|%a|%.1a", 1.0, -0.5, 0.0, 1.0),
         L"0x1.0000000000000p+0|"
         L"-0X1.0000000000000P-1|"
         L"0x0.0000000000000p+0|0x1.0p+0"},
        // The current runtime's spellings of infinities and NaNs; the quiet NaN with only the
        // sign set is the indefinite one that 0.0 / 0.0 gives.
        {formatString(L"%f|%e|%g|%a|%F|%E|%G|%A", HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL,
                      HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL),
         L"inf|-inf|inf|-inf|INF|-INF|INF|-INF"},
        {formatString(L"%f|%f|%f|%F|%e", fromBits(0x7FF8000000000000ULL),
                      fromBits(0xFFF8000000000000ULL), fromBits(0x7FF0000000000001ULL),
                      fromBits(0xFFF8000000000000ULL), fromBits(0xFFF8000000000001ULL)),
         L"nan|-nan(ind)|nan(snan)|-NAN(IND)|-nan"},
        // Signs, width and precision on them as on a number; '0' pads them with spaces.
        {formatString(L"[%+f][% e][%8.2f][%-6g][%07f][%+.1f]", HUGE_VAL, HUGE_VAL, -HUGE_VAL,
                      HUGE_VAL, -HUGE_VAL, fromBits(0x7FF8000000000000ULL)),
         L"[+inf][ inf][    -inf][inf   ][   -inf][+nan]"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// The Windows runtime's own results where they depart from the C standard, as its format
// documentation gives them and a conformance suite checked on Windows confirms.
TEST(WideFormatTest, KeepsTheRuntimesResultsWhereTheyDepartFromC) {
    const double indefinite = fromBits(0xFFF8000000000000ULL);
    const double quietNan = fromBits(0x7FF8000000000000ULL);
    const FormatCase cases[] = {
        // The '0' flag never pads an infinity or a NaN with zeros: spaces instead.
        {formatString(L"[%010.2f]", HUGE_VAL), L"[       inf]"},
        {formatString(L"[%010.2f]", indefinite), L"[ -nan(ind)]"},
        {formatString(L"[%010.2f]", quietNan), L"[       nan]"},
        {formatString(L"[%+08e][%08G][%-08f]", -HUGE_VAL, quietNan, HUGE_VAL),
         L"[    -inf][     NAN][inf     ]"},
        // ... while a finite number is still padded with zeros.
        {formatString(L"[%010.2f]", -1.5), L"[-000001.50]"},
        // Digits after a '*' width replace it; the argument is taken all the same.
        {formatString(L"[%0*2d]", 1, 3), L"[03]"},
        {formatString(L"[%*0d]", 1, 2), L"[2]"},
        {formatString(L"[% *2d]", 0, 7), L"[ 7]"},
        {formatString(L"[%*3d][%d]", 9, 4, 5), L"[  4][5]"},
        // T: the function's natural width, wide in the wide family.
        {formatString(L"%hs %Ts", "abcd", L"ABCD"), L"abcd ABCD"},
        {formatString(L"[%Tc][%3Ts][%.1Ts]", L'\x263A', L"w", L"xy"), L"[\x263A][  w][x]"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }

    // A bounded call whose count is not below the buffer's size, with a text that does not
    // fit: the buffer is emptied and the call fails. A smaller count still truncates.
    const struct {
        std::size_t count;
        int result;
        const wchar_t* kept;
    } bounded[] = {
        {10, -1, L""},         {11, -1, L""},    {1000, -1, L""},
        {9, -1, L"<<<1221>>"}, {4, -1, L"<<<1"}, {kTruncate, -1, L"<<<1221>>"},
    };
    for (const auto& b : bounded) {
        wchar_t buffer[11];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(snwprintf_s(buffer, 10, b.count, L"<<<%d>>>", 1221), b.result) << b.count;
        EXPECT_EQ(std::wstring(buffer), b.kept) << b.count;
        EXPECT_EQ(buffer[10], L'#');
    }
    wchar_t fits[11];
    EXPECT_EQ(snwprintf_s(fits, 11, 11, L"<<<%d>>>", 1221), 10);
    EXPECT_EQ(std::wstring(fits), L"<<<1221>>>");
}

TEST(WideFormatTest, NewConversionsKeepTheBoundedAnswers) {
    wchar_t buffer[9];
    EXPECT_EQ(snwprintf_s(buffer, 9, kTruncate, L"%f", 3.14159), 8);
    EXPECT_EQ(std::wstring(buffer), L"3.141590");
    EXPECT_EQ(snwprintf_s(buffer, 9, kTruncate, L"%f", 31.4159), -1);
    EXPECT_EQ(std::wstring(buffer), L"31.41590");
    EXPECT_EQ(snwprintf_s(buffer, 9, 4, L"%p", nullptr), -1);
    EXPECT_EQ(std::wstring(buffer), L"0000");
    EXPECT_EQ(snwprintf_s(buffer, 9, kTruncate, L"%.8f%n", 1.0, nullptr), -1);
    EXPECT_EQ(std::wstring(buffer), L"1.000000");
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

TEST(WideFormatTest, RefusedOrIncompleteConversionFailsAfterTheTextBeforeIt) {
    // %n, unknown types, length modifiers that do not fit the type, and cut-off conversions.
    const wchar_t* const formats[] = {
        L"ab%q",   L"ab%",     L"ab%l",   L"ab%h",  L"ab%-",   L"ab%.",  L"ab%n",    L"ab%ln",
        L"ab%hhn", L"ab%Z",    L"ab%y",   L"ab%k",  L"ab%Ld",  L"ab%wd", L"ab%Lx",   L"ab%hhs",
        L"ab%lls", L"ab%I64s", L"ab%Ls",  L"ab%hf", L"ab%llf", L"ab%wf", L"ab%I64f", L"ab%lp",
        L"ab%hp",  L"ab%l%",   L"ab%I3d", L"ab%.*", L"a%c%n",
    };
    for (const wchar_t* format : formats) {
        RecordingSink sink;
        int written = -1;
        EXPECT_FALSE(recordFormat(sink, format, L'b', &written)) << testing::PrintToString(format);
        EXPECT_EQ(sink.text, L"ab") << testing::PrintToString(format);
        EXPECT_EQ(written, -1);
    }
    RecordingSink sink;
    EXPECT_FALSE(recordFormat(sink, nullptr));
    EXPECT_FALSE(recordFormat(sink, L"%99999999999d", 1));
    EXPECT_FALSE(recordFormat(sink, L"%.99999999999d", 1));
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
        {4, 10, 4, -1, 0},  // count not below the size, and too long: emptied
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
