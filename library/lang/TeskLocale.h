#pragma once

#include <string>

namespace tesk::lang {

// A locale name and its parts: language "_" country "." code page "@" modifier. A second
// parse only overwrites the parts that the new name gives.
class TeskLocale {
  public:
    // Parses the process's current locale.
    TeskLocale();
    // Parses name; the process locale is not consulted.
    explicit TeskLocale(const std::wstring& name);
    TeskLocale(const TeskLocale& other) = default;
    TeskLocale& operator=(const TeskLocale& other);
    virtual ~TeskLocale();

    void loadCurrent();
    // Throws TeskIllegalArgumentException when an "@" stands before the ".".
    void setName(const std::wstring& name);
    void setLanguageCountry(const std::wstring& text);
    void setCodePageModifier(const std::wstring& text);

    const std::wstring& getName() const { return name; }
    const std::wstring& getLanguage() const { return language; }
    const std::wstring& getCountry() const { return country; }
    const std::wstring& getCodePage() const { return codePage; }
    const std::wstring& getModifier() const { return modifier; }

  private:
    static void split(std::wstring text, wchar_t separator, std::wstring& head, std::wstring& tail);

    std::wstring name;
    std::wstring language;
    std::wstring country;
    std::wstring codePage;
    std::wstring modifier;
};

}  // namespace tesk::lang
