/*
 * Pins down how TeskLocale splits a name shaped like language_country.codepage@modifier into four
 * parts. It covers a locale made from a name, setName reparsing into an existing locale, and
 * reading the process locale. Each case checks getName and compares the four getters through
 * expectParts. A second parse keeps the parts the new name leaves out, and an '@' before the first
 * '.' is refused with TeskIllegalArgumentException.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "library/lang/TeskLocale.h"
#include "library/rt/TeskIllegalArgumentException.h"

namespace {

using tesk::lang::TeskLocale;

struct Parts {
    std::wstring language;
    std::wstring country;
    std::wstring codePage;
    std::wstring modifier;
};

void expectParts(const TeskLocale& locale, const Parts& expected) {
    EXPECT_EQ(locale.getLanguage(), expected.language);
    EXPECT_EQ(locale.getCountry(), expected.country);
    EXPECT_EQ(locale.getCodePage(), expected.codePage);
    EXPECT_EQ(locale.getModifier(), expected.modifier);
}

TEST(LocaleTest, NamesParsedByANewLocale) {
    struct Case {
        const wchar_t* name;
        Parts parts;
    };
    // Only the first '_', '.' and '@' split the name. Later ones stay in the country, code page or
    // modifier, and an '_' after '@' belongs to the modifier.
    const Case cases[] = {
        {L"ja_JP.CP932@x", {L"ja", L"JP", L"CP932", L"x"}},
        {L".CP932", {L"", L"", L"CP932", L""}},
        {L"C", {L"C", L"", L"", L""}},
        {L"English_United States.1252", {L"English", L"United States", L"1252", L""}},
        {L"ja_JP@x", {L"ja", L"JP", L"", L"x"}},
        {L"ja_JP.", {L"ja", L"JP", L"", L""}},
        {L"ja_JP.CP932@", {L"ja", L"JP", L"CP932", L""}},
        {L"_JP", {L"", L"JP", L"", L""}},
        {L"ja_", {L"ja", L"", L"", L""}},
        {L"ja_JP_x", {L"ja", L"JP_x", L"", L""}},
        {L"a.b.c@d", {L"a", L"", L"b.c", L"d"}},
        {L"a.b@c@d", {L"a", L"", L"b", L"c@d"}},
        {L"ja@x_y", {L"ja", L"", L"", L"x_y"}},
        {L"", {L"", L"", L"", L""}},
        {L".", {L"", L"", L"", L""}},
        {L"@", {L"", L"", L"", L""}},
        {L".@", {L"", L"", L"", L""}},
        // Full-width full stop and commercial at are ordinary characters.
        {L"ja\xFF0E"
         L"CP932\xFF20x",
         {L"ja\xFF0E"
          L"CP932\xFF20x",
          L"", L"", L""}},
    };
    for (const Case& c : cases) {
        // The case index names the failing row, since several rows print alike.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const TeskLocale locale(c.name);
        EXPECT_EQ(locale.getName(), c.name);
        expectParts(locale, c.parts);
    }
}

TEST(LocaleTest, ASecondParseKeepsWhatTheNewNameDoesNotGive) {
    struct Case {
        const wchar_t* name;
        Parts parts;
    };
    // Each row reparses into ja_JP.CP932@x. For example, "_" empties the language but keeps JP,
    // ".@" empties the code page but keeps x, and ".", "@" or "" alone change no part.
    const Case cases[] = {
        {L".UTF-8", {L"ja", L"JP", L"UTF-8", L"x"}},
        {L"ja", {L"ja", L"JP", L"CP932", L"x"}},
        {L".@y", {L"ja", L"JP", L"", L"y"}},
        {L"", {L"ja", L"JP", L"CP932", L"x"}},
        {L".", {L"ja", L"JP", L"CP932", L"x"}},
        {L"@", {L"ja", L"JP", L"CP932", L"x"}},
        {L".@", {L"ja", L"JP", L"", L"x"}},
        {L"_", {L"", L"JP", L"CP932", L"x"}},
        {L"de_", {L"de", L"JP", L"CP932", L"x"}},
        {L"@z", {L"ja", L"JP", L"CP932", L"z"}},
        {L"fr_FR.1252", {L"fr", L"FR", L"1252", L"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        TeskLocale locale(L"ja_JP.CP932@x");
        // setName stores the new name as given, even when the parts mix old and new values.
        locale.setName(c.name);
        EXPECT_EQ(locale.getName(), c.name);
        expectParts(locale, c.parts);
    }
}

TEST(LocaleTest, AnAtBeforeTheDotIsRefused) {
    TeskLocale locale(L"ja_JP.CP932@x");
    try {
        locale.setName(L"ja_JP@.CP932");
        FAIL() << "no exception";
    } catch (const tesk::_rt::TeskIllegalArgumentException& e) {
        EXPECT_EQ(e.getWhere(), L"tesk::lang::TeskLocale");
        EXPECT_EQ(e.getLine(), 126);
        EXPECT_EQ(e.getMessage(), L"");
    }
    // The refused name is still what getName answers, while the four parts keep their earlier
    // values.
    EXPECT_EQ(locale.getName(), L"ja_JP@.CP932");
    expectParts(locale, {L"ja", L"JP", L"CP932", L"x"});

    // The constructor refuses the same shape.
    EXPECT_THROW(TeskLocale(L"a@b.c"), tesk::_rt::TeskIllegalArgumentException);
}

TEST(LocaleTest, TheSplittersLeaveTheSecondPartWhenNothingFollows) {
    TeskLocale locale(L"ja_JP.CP932@x");
    // Each splitter sets the part before its separator and keeps the part after it when nothing
    // follows; an empty argument changes neither part.
    locale.setLanguageCountry(L"de_");
    locale.setCodePageModifier(L"@");
    expectParts(locale, {L"de", L"JP", L"", L"x"});
    locale.setLanguageCountry(L"");
    locale.setCodePageModifier(L"");
    expectParts(locale, {L"de", L"JP", L"", L"x"});
    locale.setCodePageModifier(L"a@b@c");
    expectParts(locale, {L"de", L"JP", L"a", L"b@c"});
    // A part given as its own source.
    locale.setLanguageCountry(locale.getLanguage());
    expectParts(locale, {L"de", L"JP", L"a", L"b@c"});
    // The splitters change only the parts; the name is still the one given at construction.
    EXPECT_EQ(locale.getName(), L"ja_JP.CP932@x");
}

TEST(LocaleTest, AssignmentCopiesAllFiveFields) {
    TeskLocale target(L"ja_JP.CP932@x");
    target = TeskLocale(L".UTF-8");
    EXPECT_EQ(target.getName(), L".UTF-8");
    expectParts(target, {L"", L"", L"UTF-8", L""});

    TeskLocale self(L"ja_JP.CP932@x");
    const TeskLocale& alias = self;
    // Self-assignment through a reference must leave all fields as they were.
    self = alias;
    EXPECT_EQ(self.getName(), L"ja_JP.CP932@x");
    expectParts(self, {L"ja", L"JP", L"CP932", L"x"});
}

// Sets the process locale for one test and puts the earlier one back.
class ProcessLocale {
  public:
    // The earlier name is copied into a std::string at once, because a later setlocale call may
    // overwrite the text the returned pointer shows.
    explicit ProcessLocale(const char* name) : earlier_(std::setlocale(LC_ALL, nullptr)) {
        // set_ records whether the locale exists, so the test can skip when it does not.
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, earlier_.c_str()); }
    bool set() const { return set_; }

  private:
    std::string earlier_;
    bool set_;
};

TEST(LocaleTest, DefaultLocaleReadsTheProcessLocale) {
    // A C++ program starts in the "C" locale, so the default TeskLocale reads the name C, with C
    // as its language.
    const TeskLocale initial;
    EXPECT_EQ(initial.getName(), L"C");
    expectParts(initial, {L"C", L"", L"", L""});

    const ProcessLocale utf8("C.UTF-8");
    if (!utf8.set()) {
        GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    }
    const TeskLocale current;
    EXPECT_EQ(current.getName(), L"C.UTF-8");
    expectParts(current, {L"C", L"", L"UTF-8", L""});

    TeskLocale loaded(L"ja_JP.CP932@x");
    // loadCurrent takes the language and code page from "C.UTF-8" and keeps the country and
    // modifier, which that name does not give.
    loaded.loadCurrent();
    expectParts(loaded, {L"C", L"JP", L"UTF-8", L"x"});
}

TEST(LocaleTest, ParsedNameOverwritesTheProcessLocaleInFull) {
    TeskLocale locale;
    ASSERT_EQ(locale.getLanguage(), L"C");
    // Assigning a parsed locale replaces every part, including the language that was read from the
    // process locale.
    locale = TeskLocale(L".CP932");
    EXPECT_EQ(locale.getName(), L".CP932");
    expectParts(locale, {L"", L"", L"CP932", L""});
}

}  // namespace
