/*
 * Checks that platform::currentLocaleName gives a wide-character copy of the name that
 * setlocale(LC_ALL, nullptr) reports. The tests cover the untouched process locale, a locale whose
 * categories differ, and the separate text each thread gets back. LocaleRestorer puts back any
 * locale a test changes, so later tests still start from the process's own locale.
 */
#include "platform/ProcessLocale.h"

#include <clocale>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/WideText.h"

namespace {

// Restores the locale that a test changes (the code under test never changes it).
class LocaleRestorer {
  public:
    // The name is copied into a std::string because a later setlocale call may overwrite the text
    // that the returned pointer refers to.
    LocaleRestorer() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleRestorer() { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST(ProcessLocaleTest, ProcessStartsInTheCLocale) {
    const wchar_t* name = platform::currentLocaleName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), L"C");
}

TEST(ProcessLocaleTest, NamesTheLocaleOfAllCategories) {
    LocaleRestorer restorer;
    // Only LC_CTYPE changes, so the LC_ALL query returns a composite name rather than a single
    // locale name.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    }
    const std::string expected = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(expected, "C");  // a composite name: categories differ
    const wchar_t* name = platform::currentLocaleName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), platform::widenNative(expected));
}

TEST(ProcessLocaleTest, EachThreadKeepsItsOwnText) {
    const wchar_t* mine = platform::currentLocaleName();
    ASSERT_NE(mine, nullptr);
    std::thread([mine] {
        const wchar_t* theirs = platform::currentLocaleName();
        ASSERT_NE(theirs, nullptr);
        // Different pointers with equal text show that each thread gets its own buffer.
        EXPECT_NE(theirs, mine);
        EXPECT_EQ(std::wstring(theirs), std::wstring(mine));
    }).join();
}

}  // namespace
