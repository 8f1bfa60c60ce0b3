// Where the Windows wide family and the C library's narrow printf agree, the formatter must give
// glibc's text unit for unit; these tables walk flags, widths, precisions, length modifiers and
// conversions against snprintf.
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WideFormat.h"

namespace {

using platform::formatString;

// Casting through unsigned char maps bytes 0x80–0xFF to units 128–255 rather than sign-extending
// them.
std::wstring widen(const std::string& text) {
    std::wstring units;
    for (const char byte : text) {
        units += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    }
    return units;
}

// Used only for mismatch messages; any unit of 128 or more is shown as '?'.
std::string narrow(const std::wstring& units) {
    std::string text;
    for (const wchar_t unit : units) {
        text += unit < 128 ? static_cast<char>(unit) : '?';
    }
    return text;
}

template <typename... Args>
std::string cFormat(const std::string& format, Args... args) {
    // Two passes: a null buffer of size 0 measures the length, then a buffer of length + 1 holds
    // the terminator, which resize drops. A negative length yields a marker text that then fails
    // to match.
    const int length = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (length < 0) {
        return "<snprintf failed>";
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), format.c_str(), args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Collects the cases where the formatter and snprintf disagree; reports the first few.
class Agreement {
  public:
    // cSpec is given to snprintf, ourSpec (the same conversion in the wide family's spelling) to
    // the formatter, each between brackets so that padding shows.
    template <typename... Args>
    void check(const std::string& cSpec, const std::string& ourSpec, Args... args) {
        // The bracketed C output, widened unit for unit, is the expected text for the formatter's
        // output.
        compare(ourSpec, cFormat("[" + cSpec + "]", args...),
                formatString(widen("[" + ourSpec + "]").c_str(), args...));
    }
    // Counts every check but keeps only the first 20 mismatch messages, so a broken conversion
    // does not flood the report.
    void compare(const std::string& label, const std::string& expected,
                 const std::wstring& actual) {
        ++checked_;
        if (actual != widen(expected)) {
            if (mismatches_.size() < 20) {
                mismatches_.push_back(label + ": " + narrow(actual) + " != " + expected);
            }
            ++failed_;
        }
    }
    void expectAllAgreed() const {
        // Guards against an empty table passing with nothing checked.
        EXPECT_GT(checked_, 0u);
        EXPECT_EQ(failed_, 0u) << testing::PrintToString(mismatches_);
    }

  private:
    std::size_t checked_ = 0;
    std::size_t failed_ = 0;
    std::vector<std::string> mismatches_;
};

// 12 flag sets × 4 widths × 7 precisions give 336 specs per conversion; "." alone means precision
// zero.
const char* const kFlags[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-+#", "+ 0#"};
const char* const kWidths[] = {"", "1", "7", "26"};
const char* const kPrecisions[] = {"", ".", ".0", ".1", ".4", ".17", ".30"};

// Every combination of flags, width and precision for one conversion.
template <typename Check>
void forEachSpec(Check check) {
    for (const char* flags : kFlags) {
        for (const char* width : kWidths) {
            for (const char* precision : kPrecisions) {
                // The precision is passed apart from "%", flags and width so that callers can
                // insert a length modifier before the conversion letter.
                check(std::string("%") + flags + width, std::string(precision));
            }
        }
    }
}

// One length modifier: its C spelling, its spellings in the wide family, and values of the
// argument type that C and Windows read alike.
template <typename Signed, typename Unsigned>
struct IntegerLength {
    const char* cLength;
    std::vector<const char*> ourLengths;
    std::vector<Signed> signedValues;
    std::vector<Unsigned> unsignedValues;
};

template <typename Signed, typename Unsigned>
void checkIntegers(Agreement& agreement, const IntegerLength<Signed, Unsigned>& length) {
    // For each spelling of the length, d and i get the signed values and o, u, x and X the
    // unsigned ones, all under every flag, width and precision.
    forEachSpec([&](const std::string& head, const std::string& precision) {
        for (const char* ourLength : length.ourLengths) {
            for (const char* conversion : {"d", "i"}) {
                for (const Signed value : length.signedValues) {
                    agreement.check(head + precision + length.cLength + conversion,
                                    head + precision + ourLength + conversion, value);
                }
            }
            for (const char* conversion : {"o", "u", "x", "X"}) {
                for (const Unsigned value : length.unsignedValues) {
                    agreement.check(head + precision + length.cLength + conversion,
                                    head + precision + ourLength + conversion, value);
                }
            }
        }
    });
}

TEST(WideFormatAgreementTest, IntegersAgreeWithTheCLibrary) {
    Agreement agreement;
    // hh and h cut the promoted int as C does.
    checkIntegers(agreement,
                  IntegerLength<int, unsigned>{"hh",
                                               {"hh"},
                                               {0, 1, -1, SCHAR_MIN, SCHAR_MAX, 300, -129},
                                               {0u, 127u, 255u, 300u, UINT_MAX}});
    checkIntegers(agreement,
                  IntegerLength<int, unsigned>{
                      "h", {"h"}, {0, -1, SHRT_MIN, SHRT_MAX, 70000}, {0u, USHRT_MAX, 70000u}});
    // A missing modifier and I32 both read a plain int.
    checkIntegers(
        agreement,
        IntegerLength<int, unsigned>{
            "", {"", "I32"}, {0, 1, -1, 42, -42, INT_MIN, INT_MAX}, {0u, 1u, 8u, 255u, UINT_MAX}});
    // l is 32 bits wide on Windows: only values of that range agree.
    checkIntegers(agreement, IntegerLength<long, unsigned long>{
                                 "l", {"l"}, {0L, -7L, INT_MIN, INT_MAX}, {0UL, 9UL, UINT_MAX}});
    checkIntegers(agreement, IntegerLength<long long, unsigned long long>{
                                 "ll",
                                 {"ll", "I64"},
                                 {0LL, -1LL, LLONG_MIN, LLONG_MAX, 1LL << 40},
                                 {0ULL, ULLONG_MAX, 1ULL << 63, 0x123456789ABCDEFULL}});
    // C's z is compared with z, t and I, each reading a pointer-sized integer.
    checkIntegers(agreement,
                  IntegerLength<std::ptrdiff_t, std::size_t>{"z",
                                                             {"z", "t", "I"},
                                                             {0, -1, PTRDIFF_MIN, PTRDIFF_MAX},
                                                             {0u, SIZE_MAX, std::size_t{1} << 33}});
    checkIntegers(agreement, IntegerLength<std::intmax_t, std::uintmax_t>{
                                 "j", {"j"}, {INTMAX_MIN, INTMAX_MAX, -5}, {UINTMAX_MAX, 5u}});
    agreement.expectAllAgreed();
}

// Covers signed zero, halfway cases for rounding (0.125, 2.5, 99.995), values with no exact binary
// form (0.1, 1.005), subnormals, the extremes of double, and a value one unit below 1.
const double kFloatValues[] = {
    0.0,          -0.0,
    1.0,          -1.5,
    0.5,          2.5,
    0.125,        1.005,
    9.9999,       99.995,
    0.1,          1e-5,
    1.25e-7,      123456.789,
    1e21,         -1e300,
    DBL_MAX,      DBL_MIN,
    DBL_TRUE_MIN, 1.0 / 3,
    5e-324 * 3,   0x1.fffffffffffffp-1,
    1e15 + 0.3,   314.15926535897932,
};

TEST(WideFormatAgreementTest, FloatingConversionsAgreeWithTheCLibrary) {
    Agreement agreement;
    forEachSpec([&](const std::string& head, const std::string& precision) {
        for (const char* conversion : {"e", "E", "f", "F", "g", "G", "a", "A"}) {
            const bool hex = conversion[0] == 'a' || conversion[0] == 'A';
            // Windows gives %a thirteen hexadecimal digits unless told otherwise.
            const std::string cPrecision = hex && precision.empty() ? ".13" : precision;
            for (const double value : kFloatValues) {
                agreement.check(head + cPrecision + conversion, head + precision + conversion,
                                value);
                // Under an l modifier, a floating conversion still reads a double in both
                // families.
                agreement.check(head + cPrecision + conversion, head + precision + "l" + conversion,
                                value);
                // Windows' long double is a double; a long double argument is read as such.
                // (glibc's %La shows the x87 format's digits, so that compares with %a.)
                const std::string ourLong = head + precision + "L" + conversion;
                if (hex) {
                    // The formatter's %La of a long double is compared with C's plain %a of the
                    // same double.
                    agreement.compare(ourLong,
                                      cFormat("[" + head + cPrecision + conversion + "]", value),
                                      formatString(widen("[" + ourLong + "]").c_str(),
                                                   static_cast<long double>(value)));
                } else {
                    agreement.check(head + cPrecision + "L" + conversion, ourLong,
                                    static_cast<long double>(value));
                }
            }
        }
    });
    agreement.expectAllAgreed();
}

// The precisions run past a thousand digits. DBL_TRUE_MIN is 2^-1074, whose exact decimal form has
// 1074 digits after the point, which %.1074f just covers.
TEST(WideFormatAgreementTest, PrecisionsBeyondTheCLibraryCallAgree) {
    Agreement agreement;
    const char* const specs[] = {"%.1200f",  "%.1100f", "%.1101f",  "%-1300.1150f", "%+.1500e",
                                 "%#.1500g", "%.1500g", "%#.1200G", "%.1200a",      "%#01400.1200A",
                                 "%.1074f",  "%.1500E", "%#.1101g"};
    const double values[] = {1e-300, DBL_TRUE_MIN, DBL_MAX, 0.1, 1.0 / 3, -2.0, 0.0};
    for (const char* spec : specs) {
        for (const double value : values) {
            agreement.check(spec, spec, value);
        }
    }
    agreement.expectAllAgreed();
}

TEST(WideFormatAgreementTest, StarWidthsAndPrecisionsAgree) {
    Agreement agreement;
    for (const int width : {-12, -1, 0, 3, 12}) {
        for (const int precision : {-4, -1, 0, 2, 9}) {
            // C treats a negative star width as the '-' flag with its absolute value and a
            // negative star precision as if none were given, so -12 and -4 exercise both rules.
            agreement.check("%*.*f", "%*.*f", width, precision, -3.14159);
            agreement.check("%*.*d", "%*.*d", width, precision, 42);
            agreement.check("%0*.*x", "%0*.*x", width, precision, 0xBEEFu);
            agreement.check("%-*.*e", "%-*.*e", width, precision, 6.02e23);
            // In the wide family, %hs and %S read a narrow string, matching C's %s.
            agreement.check("%*.*s", "%*.*hs", width, precision, "narrow text");
            agreement.check("%*.*s", "%*.*S", width, precision, "narrow text");
            // Two stars and two values in one format check that arguments are consumed in order:
            // width, -7, precision, then the double.
            agreement.check("%0*d|%.*g", "%0*d|%.*g", width, -7, precision, 0.000123456);
        }
    }
    agreement.expectAllAgreed();
}

TEST(WideFormatAgreementTest, TextConversionsAgreeWhereTheFamiliesMeanTheSame) {
    Agreement agreement;
    // Not '0': Windows pads text with zeros, glibc with blanks.
    const char* const flags[] = {"", "-", "+", " ", "#", "-+ #"};
    const char* const widths[] = {"", "1", "5", "20"};
    const char* const precisions[] = {"", ".", ".0", ".2", ".5", ".40"};
    const char* const texts[] = {"", "a", "abc", "hello, world"};
    for (const char* flag : flags) {
        for (const char* width : widths) {
            for (const char* precision : precisions) {
                const std::string head = std::string("%") + flag + width + precision;
                for (const char* text : texts) {
                    // Plain %s in the wide family means a wide string, so the narrow text is given
                    // through hs, S and hS.
                    for (const char* narrowString : {"hs", "S", "hS"}) {
                        agreement.check(head + "s", head + narrowString, text);
                    }
                    // The same ASCII text as a wide string in the wide family's spellings.
                    const std::wstring wide = widen(text);
                    for (const char* wideString : {"s", "ls", "ws", "lS", "wS"}) {
                        const std::string ourSpec = "[" + head + wideString + "]";
                        agreement.compare(ourSpec, cFormat("[" + head + "s]", text),
                                          formatString(widen(ourSpec).c_str(), wide.c_str()));
                    }
                }
                for (const char* narrowChar : {"C", "hc", "hC"}) {
                    agreement.check(head + "c", head + narrowChar, 'q');
                }
                for (const char* wideChar : {"c", "lc", "wc", "lC", "wC"}) {
                    // 'q' is passed as a promoted int, which both the narrow and wide character
                    // spellings read as the same value.
                    agreement.check(head + "c", head + wideChar, 'q');
                }
            }
        }
    }
    agreement.expectAllAgreed();
}

}  // namespace
