/*
 * Fuzzes the locale name parser and the UTF-16 and UTF-32 conversion branches with a fixed-seed
 * generator, so each run draws the same inputs. The parser test checks that setName stores any
 * name as given and throws only when an '@' comes before a '.'. Each parsed part must be found in
 * the new name or be left over from the earlier one. The UTF test checks that valid text
 * round-trips unchanged and that arbitrary units or bytes come out as valid UTF-16 no longer than
 * the input. It also checks that converting that output again changes nothing.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "library/lang/TeskLocale.h"
#include "library/rt/TeskIllegalArgumentException.h"
#include "tests/library/lang/ConverterTestSupport.h"

namespace {

using tesk::lang::TeskLocale;
using tesk_test::Bytes;
using tesk_test::toBytes;
using tesk_test::toWide;

// Rounds per test; each UTF round covers both code pages.
constexpr int kRounds = 3000;

bool isHigh(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Every unit a UTF-16 unit, every surrogate in a pair.
bool isValidUtf16(const std::wstring& text) {
    // text[i] < 0 catches a signed wchar_t and > 0xFFFF a 32-bit value outside UTF-16. A low unit
    // with no high one before it fails at once. A high unit must be followed by a low one, which
    // is then skipped, so D800 DC00 passes and DC00 D800 fails on its first unit.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0 || text[i] > 0xFFFF || isLow(text[i])) {
            return false;
        }
        if (isHigh(text[i])) {
            if (i + 1 == text.size() || !isLow(text[i + 1])) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

class Random {
  public:
    // Uniform over 0 to bound - 1; bound must be positive.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(engine_); }

    // Units drawn from the classes that matter, surrogates included, paired or not.
    std::wstring anyUnits() {
        static const wchar_t kPool[] = {0x0000, 0x0041, 0x007F, 0x00E9, 0x3042, 0xFEFF, 0xFFFF,
                                        0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00};
        std::wstring text;
        for (int n = below(12); n > 0; --n) {
            // One unit in four is uniform over all 16-bit values; the others come from the pool,
            // which holds both halves of a real pair so that pairs, lone halves and swapped halves
            // all appear.
            text.push_back(below(4) == 0 ? static_cast<wchar_t>(below(0x10000))
                                         : kPool[below(sizeof kPool / sizeof kPool[0])]);
        }
        return text;
    }

    std::wstring validUnits() {
        std::wstring text;
        for (int n = below(12); n > 0; --n) {
            // One step in three appends a full high-low pair; otherwise a unit outside D800 to
            // DFFF is redrawn until found, so the result always passes isValidUtf16.
            if (below(3) == 0) {
                text.push_back(static_cast<wchar_t>(0xD800 + below(0x400)));
                text.push_back(static_cast<wchar_t>(0xDC00 + below(0x400)));
            } else {
                wchar_t unit;
                do {
                    unit = static_cast<wchar_t>(below(0x10000));
                } while (unit >= 0xD800 && unit <= 0xDFFF);
                text.push_back(unit);
            }
        }
        return text;
    }

    Bytes anyBytes() {
        Bytes bytes(below(16));
        for (auto& byte : bytes) {
            // One byte in four is D8 to DF, the high byte of a surrogate when read little-endian,
            // so decoded units often hit the surrogate range.
            byte = static_cast<std::uint8_t>(below(4) == 0 ? 0xD8 + below(8) : below(256));
        }
        return bytes;
    }

    std::wstring localeName() {
        // Mixes ASCII letters, the '.' and '@' separators, two non-ASCII units and NUL, so names
        // often hold several separators or none.
        static const wchar_t kPool[] = {L'a', L'Z', L'_', L'.', L'@', 0xFF0E, 0xFF20, 0x0000};
        std::wstring name;
        for (int n = below(10); n > 0; --n) {
            name.push_back(kPool[below(sizeof kPool / sizeof kPool[0])]);
        }
        return name;
    }

  private:
    // A fixed seed makes every run draw the same sequence, so a failure reproduces.
    std::mt19937 engine_{20240229};
};

TEST(ConverterFuzzTest, LocaleParserTakesAnyName) {
    Random random;
    for (int round = 0; round < kRounds; ++round) {
        const std::wstring name = random.localeName();
        const std::size_t dot = name.find(L'.');
        const std::size_t at = name.find(L'@');
        const bool refused = at != std::wstring::npos && dot != std::wstring::npos && at < dot;
        // Starting from a name with all four parts filled shows which parts a new name leaves
        // untouched.
        TeskLocale locale(L"ja_JP.CP932@x");
        try {
            locale.setName(name);
            EXPECT_FALSE(refused) << testing::PrintToString(name);
        } catch (const tesk::_rt::TeskIllegalArgumentException&) {
            EXPECT_TRUE(refused) << testing::PrintToString(name);
        }
        // The name is stored as given even when setName throws.
        EXPECT_EQ(locale.getName(), name);
        // Every part comes from this name or is left over from the earlier one.
        for (const auto& [part, earlier] :
             {std::pair{&locale.getLanguage(), L"ja"}, std::pair{&locale.getCountry(), L"JP"},
              std::pair{&locale.getCodePage(), L"CP932"}, std::pair{&locale.getModifier(), L"x"}}) {
            // An empty part also passes, since finding an empty string returns 0.
            EXPECT_TRUE(*part == earlier || name.find(*part) != std::wstring::npos)
                << testing::PrintToString(name);
        }
    }
}

TEST(ConverterFuzzTest, UtfBranchesKeepValidTextAndCleanAnyOther) {
    Random random;
    for (int round = 0; round < kRounds; ++round) {
        for (const wchar_t* codePage : {L"UTF-16", L"UTF-32"}) {
            const std::wstring valid = random.validUnits();
            // Valid text must survive the round trip unit for unit.
            EXPECT_EQ(toWide(toBytes(valid, codePage), codePage), valid)
                << codePage << " " << testing::PrintToString(valid);

            const std::wstring any = random.anyUnits();
            const Bytes bytes = toBytes(any, codePage);
            // codePage[4] is the '1' of UTF-16 or the '3' of UTF-32, so the output must be whole
            // 2-byte or 4-byte units.
            EXPECT_EQ(bytes.size() % (codePage[4] == L'1' ? 2 : 4), 0u);
            const std::wstring cleaned = toWide(bytes, codePage);
            // Invalid units are dropped, not replaced, so the cleaned text is valid and never
            // longer than the input.
            EXPECT_TRUE(isValidUtf16(cleaned)) << testing::PrintToString(any);
            EXPECT_LE(cleaned.size(), any.size());
            // Output that is already clean must be unchanged by another round trip.
            EXPECT_EQ(toWide(toBytes(cleaned, codePage), codePage), cleaned);

            // Random bytes, odd lengths and surrogate bytes included, must still decode to valid
            // UTF-16.
            EXPECT_TRUE(isValidUtf16(toWide(random.anyBytes(), codePage)));
        }
    }
}

}  // namespace
