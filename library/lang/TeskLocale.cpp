/*
 * Splits a locale name into language, country, code page and modifier, taken either from a given
 * name or from the process locale. setName finds the first separator and hands the pieces to
 * setLanguageCountry and setCodePageModifier, which both go through split.
 */
#include "library/lang/TeskLocale.h"

#include <algorithm>

#include "library/rt/TeskIllegalArgumentException.h"
#include "platform/ProcessLocale.h"

namespace tesk::lang {

TeskLocale::TeskLocale() {
    loadCurrent();
}

TeskLocale::TeskLocale(const std::wstring& name) {
    setName(name);
}

TeskLocale::~TeskLocale() = default;

// Copies all five fields, so the target keeps none of its own earlier parts.
TeskLocale& TeskLocale::operator=(const TeskLocale& other) {
    if (&other != this) {
        name = other.name;
        language = other.language;
        country = other.country;
        codePage = other.codePage;
        modifier = other.modifier;
    }
    return *this;
}

void TeskLocale::loadCurrent() {
    const wchar_t* current = platform::currentLocaleName();
    // A null name leaves every field as it was.
    if (current != nullptr) {
        setName(std::wstring(current));
    }
}

void TeskLocale::setName(const std::wstring& newName) {
    name = newName;
    if (name.empty()) {
        return;
    }
    const std::size_t dot = name.find(L'.');
    const std::size_t at = name.find(L'@');
    if (dot == std::wstring::npos && at == std::wstring::npos) {
        setLanguageCountry(name);
        return;
    }
    if (dot != std::wstring::npos && at != std::wstring::npos && at < dot) {
        throw _rt::TeskIllegalArgumentException(L"tesk::lang::TeskLocale", 126);
    }
    // Example "en_US.X@m": the dot at 5 is the separator, "en_US" gives language "en" and country
    // "US", and the tail "X@m" gives code page "X" and modifier "m".
    const std::size_t separator = dot != std::wstring::npos ? dot : at;
    setLanguageCountry(name.substr(0, separator));
    // A name that ends in its separator, such as "en_US.", sets no code page and no modifier.
    if (separator + 1 == name.size()) {
        return;
    }
    const std::wstring tail = name.substr(separator + 1);
    if (at == std::wstring::npos) {
        codePage = tail;
    } else if (dot == std::wstring::npos) {
        modifier = tail;
    } else {
        setCodePageModifier(tail);
    }
}

void TeskLocale::setLanguageCountry(const std::wstring& text) {
    split(text, L'_', language, country);
}

void TeskLocale::setCodePageModifier(const std::wstring& text) {
    split(text, L'@', codePage, modifier);
}

// text is a copy: it may be one of the fields being assigned.
// The head is always assigned, the tail only when something follows the separator.
void TeskLocale::split(std::wstring text, wchar_t separator, std::wstring& head,
                       std::wstring& tail) {
    if (text.empty()) {
        return;
    }
    // find returns npos when the separator is missing, and clamping it to the size makes the whole
    // text the head.
    const std::size_t position = std::min(text.find(separator), text.size());
    head = text.substr(0, position);
    if (position + 1 < text.size()) {
        tail = text.substr(position + 1);
    }
}

}  // namespace tesk::lang
