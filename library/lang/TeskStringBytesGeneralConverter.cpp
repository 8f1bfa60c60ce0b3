/*
 * Converts between wide text and bytes in the encoding that a locale's code page selects.
 * chooseEncoding sends named code pages to boost.locale and handles UTF-16 and UTF-32 itself, as
 * little-endian units. In each direction the text passes through decodeUtf16 or encodeUtf16, which
 * drop anything that is not a Unicode scalar value. The result is then copied into a new
 * TeskBytes_ or a wstring, and memory failures become TeskStdException.
 */
#include "library/lang/TeskStringBytesGeneralConverter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <boost/locale/encoding.hpp>

#include "library/lang/TeskLangGlobals.h"
#include "library/rt/TeskIllegalArgumentException.h"
#include "library/rt/TeskStdException.h"

namespace tesk::lang::_sbconv {

namespace {

const wchar_t kWhere[] = L"tesk::lang::_sbconv::TeskStringBytesGeneralConverter";

// The room of the charset name, terminator excluded.
constexpr std::size_t kMaxCharsetName = 111;

enum class Encoding { CodePage, Utf16, Utf32 };

// Matches the charset constants as substrings of an ASCII upper-cased copy of the code page. A
// name without charsetUtf, or with either UTF-8 constant, goes to boost.locale; other UTF names
// choose 16 when a 16 constant appears, else 32. emptyLine is passed to the exception for an empty
// code page.
Encoding chooseEncoding(const TeskLocale& locale, int32_t emptyLine) {
    std::wstring upper = locale.getCodePage();
    if (upper.empty()) {
        throw _rt::TeskIllegalArgumentException(kWhere, emptyLine);
    }
    // Only a-z change case, so the choice never depends on the process locale.
    for (wchar_t& unit : upper) {
        if (unit >= L'a' && unit <= L'z') {
            unit = static_cast<wchar_t>(unit - L'a' + L'A');
        }
    }
    const auto contains = [&upper](const std::wstring& part) {
        return upper.find(part) != std::wstring::npos;
    };
    if (!contains(charsetUtf) || contains(charsetUtfDash8) || contains(charsetUtf8)) {
        return Encoding::CodePage;
    }
    if (contains(charsetUtfDash16) || contains(charsetUtf16)) {
        return Encoding::Utf16;
    }
    return Encoding::Utf32;
}

// A Unicode scalar value: at most 0x10FFFF and outside the surrogate range 0xD800 to 0xDFFF.
bool isCharacter(std::uint32_t value) {
    return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// What a high surrogate followed by anything but a low surrogate drops.
enum class LoneHigh {
    TakesTheNextUnit,  // the UTF branches: both units
    DropsAlone,        // the code page branch: the next unit is read on its own
};

// Drops what is not a character: a lone low surrogate, a high surrogate at the end, and an
// unpaired high surrogate as loneHigh says.
template <class Units>
std::u32string decodeUtf16(const Units& units, LoneHigh loneHigh) {
    std::u32string characters;
    characters.reserve(units.size());
    for (std::size_t i = 0; i < units.size();) {
        const std::uint32_t first = static_cast<std::uint32_t>(units[i++]);
        // A non-surrogate unit up to 0xFFFF is a character as it stands.
        if (isCharacter(first) && first <= 0xFFFF) {
            characters.push_back(first);
            continue;
        }
        // A low surrogate, a value above 0xFFFF, or a high surrogate with nothing after it is
        // dropped.
        if (first < 0xD800 || first > 0xDBFF || i == units.size()) {
            continue;
        }
        const std::uint32_t second = static_cast<std::uint32_t>(units[i]);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + ((0x03D << 10) | 0x200) = 0x1F600.
            characters.push_back(0x10000 + (((first & 0x3FF) << 10) | (second & 0x3FF)));
            ++i;
        } else if (loneHigh == LoneHigh::TakesTheNextUnit) {
            ++i;
        }
    }
    return characters;
}

// Appends the characters among values as UTF-16 units; every other value is dropped.
template <class Values>
std::wstring encodeUtf16(const Values& values) {
    std::wstring units;
    units.reserve(values.size());
    for (const auto value : values) {
        const auto character = static_cast<std::uint32_t>(value);
        if (!isCharacter(character)) {
            continue;
        }
        if (character <= 0xFFFF) {
            units.push_back(static_cast<wchar_t>(character));
        } else {
            // Example: 0x1F600 gives offset 0xF600, so the units are 0xD800 | 0x3D = D83D and
            // 0xDC00 | 0x200 = DE00.
            const std::uint32_t offset = character - 0x10000;
            units.push_back(static_cast<wchar_t>(0xD800 | (offset >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 | (offset & 0x3FF)));
        }
    }
    return units;
}

// The integer part of length / width little-endian values of width bytes.
std::u32string readLittleEndian(const std::uint8_t* bytes, std::size_t length, std::size_t width) {
    std::u32string values;
    values.reserve(length / width);
    // Trailing bytes that do not fill a whole value are ignored, so five bytes at width 2 give two
    // values.
    for (std::size_t start = 0; start + width <= length; start += width) {
        std::uint32_t value = 0;
        for (std::size_t i = width; i > 0; --i) {
            // Reading from the last byte down makes the first byte the lowest, so 41 00 gives
            // 0x0041.
            value = (value << 8) | bytes[start + i - 1];
        }
        values.push_back(value);
    }
    return values;
}

template <class Values>
std::string writeLittleEndian(const Values& values, std::size_t width) {
    std::string bytes;
    bytes.reserve(values.size() * width);
    for (const auto value : values) {
        // Lowest byte first, so 0x0041 at width 2 gives 41 00.
        for (std::size_t i = 0; i < width; ++i) {
            bytes.push_back(
                static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}

// line is passed to the exception when the buffer cannot be allocated.
TeskBytes_* newBytes(const std::string& bytes, int32_t line) {
    try {
        return new TeskBytes_(bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    } catch (const std::bad_alloc& failure) {
        throw _rt::TeskStdException(kWhere, line, failure);
    }
}

}  // namespace

TeskStringBytesGeneralConverter::~TeskStringBytesGeneralConverter() = default;

std::wstring TeskStringBytesGeneralConverter::toWideString(const TeskBytes_& bytes,
                                                           const TeskLocale& locale) const {
    const std::size_t length = bytes.getLength();
    switch (chooseEncoding(locale, 81)) {
        case Encoding::CodePage: {
            const Block copy = copyWithTerminator(bytes, 1);
            const char* begin = reinterpret_cast<const char*>(copy.get());
            // boost.locale's wchar_t is UTF-32 here.
            const std::wstring characters = boost::locale::conv::to_utf<wchar_t>(
                begin, begin + length, narrowName(locale.getCodePage()), boost::locale::conv::skip);
            // The skip method drops byte sequences that boost.locale cannot convert, and the
            // UTF-32 result is then re-encoded as UTF-16 units.
            return encodeUtf16(characters);
        }
        case Encoding::Utf16: {
            const Block copy = copyWithTerminator(bytes, 2);
            const std::u32string units = readLittleEndian(copy.get(), length, 2);
            // Decoding pairs the surrogates and drops lone ones before the values are written back
            // as units.
            return encodeUtf16(decodeUtf16(units, LoneHigh::TakesTheNextUnit));
        }
        case Encoding::Utf32: {
            const Block copy = copyWithTerminator(bytes, 4);
            // Values that are not characters, such as anything above 0x10FFFF, are dropped.
            return encodeUtf16(readLittleEndian(copy.get(), length, 4));
        }
    }
    return std::wstring();
}

TeskBytes_* TeskStringBytesGeneralConverter::toBytes(const std::wstring& text,
                                                     const TeskLocale& locale) const {
    switch (chooseEncoding(locale, 145)) {
        case Encoding::CodePage: {
            // Decoded first, so that no lone surrogate reaches boost.locale.
            const std::u32string characters = decodeUtf16(text, LoneHigh::DropsAlone);
            // Each character becomes a single wide unit for from_utf.
            const std::wstring wide(characters.begin(), characters.end());
            const std::string bytes = boost::locale::conv::from_utf<wchar_t>(
                wide.data(), wide.data() + wide.size(), narrowName(locale.getCodePage()),
                boost::locale::conv::skip);
            return newBytes(bytes, 161);
        }
        case Encoding::Utf16:
            return newBytes(
                writeLittleEndian(encodeUtf16(decodeUtf16(text, LoneHigh::TakesTheNextUnit)), 2),
                172);
        case Encoding::Utf32:
            // Each character is written as four little-endian bytes.
            return newBytes(writeLittleEndian(decodeUtf16(text, LoneHigh::TakesTheNextUnit), 4),
                            180);
    }
    return nullptr;
}

TeskStringBytesGeneralConverter::Block TeskStringBytesGeneralConverter::copyWithTerminator(
    const TeskBytes_& bytes, std::size_t terminatorLength) {
    const std::size_t length = bytes.getLength();
    // Allocated with malloc to match FreeBlock, and zeroing the whole block puts terminatorLength
    // zero bytes after the data.
    Block copy(static_cast<std::uint8_t*>(std::malloc(length + terminatorLength)));
    if (!copy) {
        throw _rt::TeskStdException(kWhere, 191, std::bad_alloc());
    }
    std::memset(copy.get(), 0, length + terminatorLength);
    // The data of an empty buffer is never read.
    if (length > 0) {
        std::memcpy(copy.get(), bytes.getData(), length);
    }
    return copy;
}

// A name longer than its room is refused rather than cut, so that nothing is ever
// converted under a name the locale does not hold.
std::string TeskStringBytesGeneralConverter::narrowName(const std::wstring& codePage) {
    // Counts the units up to the first zero, or all of them; the loop also stops at a unit whose
    // low byte is zero.
    const std::size_t units = std::min(codePage.find(L'\0'), codePage.size());
    std::string name;
    for (std::size_t i = 0; i < units && i < kMaxCharsetName; ++i) {
        const char byte = static_cast<char>(codePage[i] & 0xFF);
        if (byte == '\0') {
            break;
        }
        name.push_back(byte);
    }
    // Example: a 112-unit name throws, and the error carries its first 111 bytes.
    if (units > kMaxCharsetName) {
        throw boost::locale::conv::invalid_charset_error(name);
    }
    return name;
}

}  // namespace tesk::lang::_sbconv
