#include "platform/WideFormat.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace platform {

namespace {

// Argument sizes by length modifier, as the 64-bit Windows runtime reads them.
enum class Length {
    None,
    Char,        // hh
    Short,       // h
    Long,        // l: 32 bits on Windows
    LongLong,    // ll
    Int32,       // I32
    Int64,       // I64
    Size,        // I, z, t, j: 64 bits on 64-bit Windows
    LongDouble,  // L: the same as double on Windows
    Wide,        // w
    Natural,     // T: the function's own width, wide here; only for c C s S
};

struct Conversion {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
    Length length = Length::None;
};

void putRepeated(FormatSink& sink, wchar_t unit, std::size_t count) {
    wchar_t units[32];
    for (wchar_t& u : units) {
        u = unit;
    }
    while (count > 0) {
        const std::size_t chunk = count < 32 ? count : 32;
        sink.put(units, chunk);
        count -= chunk;
    }
}

// Each byte becomes the unit of its value, as the "C" locale does.
void putBytes(FormatSink& sink, const char* bytes, std::size_t length) {
    wchar_t units[64];
    for (std::size_t done = 0; done < length;) {
        std::size_t chunk = 0;
        for (; chunk < 64 && done + chunk < length; ++chunk) {
            units[chunk] = static_cast<unsigned char>(bytes[done + chunk]);
        }
        sink.put(units, chunk);
        done += chunk;
    }
}

// Writes one conversion's field: padding, prefix (sign, "0x"), body, in the order the flags ask
// for. Windows pads every conversion with '0' under that flag, strings included; only an integer
// with a precision ignores it.
template <typename Body>
void putField(FormatSink& sink, const Conversion& conversion, const wchar_t* prefix,
              std::size_t prefixLength, std::size_t bodyLength, bool zeroAllowed, Body body) {
    const std::size_t used = prefixLength + bodyLength;
    const std::size_t padding = conversion.width > used ? conversion.width - used : 0;
    const bool zeroPad = conversion.zero && zeroAllowed && !conversion.left;
    if (!conversion.left && !zeroPad) {
        putRepeated(sink, L' ', padding);
    }
    if (prefixLength > 0) {
        sink.put(prefix, prefixLength);
    }
    if (zeroPad) {
        putRepeated(sink, L'0', padding);
    }
    body();
    if (conversion.left) {
        putRepeated(sink, L' ', padding);
    }
}

// The sign that a signed conversion shows: '-', or '+' / ' ' by the flags; 0 for none.
wchar_t signOf(const Conversion& conversion, bool negative) {
    if (negative) {
        return L'-';
    }
    if (conversion.plus) {
        return L'+';
    }
    return conversion.space ? L' ' : 0;
}

void putInteger(FormatSink& sink, const Conversion& conversion, wchar_t sign,
                std::uint64_t magnitude, unsigned base, bool upper) {
    const wchar_t* const symbols = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    const bool isZero = magnitude == 0;
    wchar_t digits[24];
    const std::size_t capacity = sizeof digits / sizeof digits[0];
    std::size_t count = 0;
    // A zero precision prints no digit for zero.
    if (!isZero || !conversion.hasPrecision || conversion.precision != 0) {
        do {
            digits[capacity - ++count] = symbols[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    const wchar_t* first = digits + (capacity - count);
    std::size_t zeros =
        conversion.hasPrecision && conversion.precision > count ? conversion.precision - count : 0;
    wchar_t prefix[3];
    std::size_t prefixLength = 0;
    if (sign) {
        prefix[prefixLength++] = sign;
    }
    if (conversion.alternate && base == 16 && !isZero) {
        prefix[prefixLength++] = L'0';
        prefix[prefixLength++] = upper ? L'X' : L'x';
    }
    if (conversion.alternate && base == 8 && zeros == 0 && (count == 0 || *first != L'0')) {
        zeros = 1;
    }
    putField(sink, conversion, prefix, prefixLength, zeros + count, !conversion.hasPrecision, [&] {
        putRepeated(sink, L'0', zeros);
        sink.put(first, count);
    });
}

// Integer arguments as the caller passes them on Linux (LP64), read as the Windows runtime sizes
// them. A caller passes the C++ type the modifier names (long for l, size_t/ptrdiff_t for I, z,
// t, intmax_t for j, long long for ll and I64), so that the next argument stays in step; an l
// value is then cut to 32 bits, the size of Windows' long.
static_assert(sizeof(long long) == 8 && sizeof(std::size_t) == 8 &&
                  sizeof(std::intmax_t) == sizeof(std::ptrdiff_t),
              "LP64 argument sizes");

std::uint64_t readUnsigned(va_list& args, Length length) {
    switch (length) {
        case Length::Char:
            return static_cast<unsigned char>(va_arg(args, unsigned));
        case Length::Short:
            return static_cast<unsigned short>(va_arg(args, unsigned));
        case Length::Long:
            return static_cast<std::uint32_t>(va_arg(args, unsigned long));
        case Length::LongLong:
        case Length::Int64:
            return va_arg(args, unsigned long long);
        case Length::Size:
            return va_arg(args, std::size_t);
        default:
            return va_arg(args, unsigned);
    }
}

std::int64_t readSigned(va_list& args, Length length) {
    switch (length) {
        case Length::Char:
            return static_cast<signed char>(va_arg(args, int));
        case Length::Short:
            return static_cast<short>(va_arg(args, int));
        case Length::Long:
            return static_cast<std::int32_t>(va_arg(args, long));
        case Length::LongLong:
        case Length::Int64:
            return va_arg(args, long long);
        case Length::Size:
            return va_arg(args, std::ptrdiff_t);
        default:
            return va_arg(args, int);
    }
}

bool isIntegerLength(Length length) {
    return length != Length::LongDouble && length != Length::Wide && length != Length::Natural;
}

// Units of a string up to its NUL, at most limit.
template <typename Unit>
std::size_t boundedLength(const Unit* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != 0) {
        ++length;
    }
    return length;
}

void putWide(FormatSink& sink, const Conversion& conversion, const wchar_t* text) {
    if (!text) {
        text = L"(null)";
    }
    const std::size_t length =
        boundedLength(text, conversion.hasPrecision ? conversion.precision : SIZE_MAX);
    putField(sink, conversion, nullptr, 0, length, true, [&] { sink.put(text, length); });
}

void putNarrow(FormatSink& sink, const Conversion& conversion, const char* text) {
    if (!text) {
        putWide(sink, conversion, nullptr);
        return;
    }
    const std::size_t length =
        boundedLength(text, conversion.hasPrecision ? conversion.precision : SIZE_MAX);
    putField(sink, conversion, nullptr, 0, length, true, [&] { putBytes(sink, text, length); });
}

void putUnit(FormatSink& sink, const Conversion& conversion, wchar_t unit) {
    putField(sink, conversion, nullptr, 0, 1, true, [&] { sink.put(&unit, 1); });
}

// Beyond this many digits after the point a double has only zeros (2^-1074 has 1,074 decimals,
// a double at most 767 significant digits), so they are added here instead of by the C library.
constexpr int kMaxFloatPrecision = 1100;
// Room for 309 integer digits, a point, kMaxFloatPrecision decimals and an exponent.
constexpr std::size_t kFloatTextSize = 1536;

// The spellings of the current Windows runtime: "inf", "nan", "nan(snan)" for a signalling NaN
// and "nan(ind)" for the indefinite NaN (the one with only the sign and quiet bits set, which
// 0.0/0.0 gives), with the sign shown like a number's; upper case for E, F, G, A.
const char* nonFiniteText(double value) {
    if (std::isinf(value)) {
        return "inf";
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t quiet = std::uint64_t{1} << 51;
    if ((bits & quiet) == 0) {
        return "nan(snan)";
    }
    return bits == (std::uint64_t{0xFFF} << 52 | quiet) ? "nan(ind)" : "nan";
}

bool putFloating(FormatSink& sink, const Conversion& conversion, wchar_t type, double value) {
    const bool upper = type == L'E' || type == L'F' || type == L'G' || type == L'A';
    const wchar_t sign = signOf(conversion, std::signbit(value));
    const std::size_t signLength = sign ? 1 : 0;
    if (!std::isfinite(value)) {
        const char* text = nonFiniteText(value);
        const std::size_t length = std::strlen(text);
        // The runtime pads an infinity or a NaN with spaces, whatever the '0' flag says.
        putField(sink, conversion, &sign, signLength, length, false, [&] {
            wchar_t units[16];
            for (std::size_t i = 0; i < length; ++i) {
                const bool letter = text[i] >= 'a' && text[i] <= 'z';
                units[i] = static_cast<wchar_t>(upper && letter ? text[i] - 'a' + 'A' : text[i]);
            }
            sink.put(units, length);
        });
        return true;
    }
    const bool hex = type == L'a' || type == L'A';
    std::size_t precision = conversion.hasPrecision ? conversion.precision : (hex ? 13 : 6);
    std::size_t extraZeros = 0;
    if (precision > kMaxFloatPrecision) {
        const bool trimmed = (type == L'g' || type == L'G') && !conversion.alternate;
        extraZeros = trimmed ? 0 : precision - kMaxFloatPrecision;
        precision = kMaxFloatPrecision;
    }
    char spec[6];
    std::size_t specLength = 0;
    spec[specLength++] = '%';
    if (conversion.alternate) {
        spec[specLength++] = '#';
    }
    spec[specLength++] = '.';
    spec[specLength++] = '*';
    spec[specLength++] = static_cast<char>(type);
    spec[specLength] = '\0';
    char text[kFloatTextSize];
    const int written =
        std::snprintf(text, sizeof text, spec, static_cast<int>(precision), std::fabs(value));
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof text) {
        return false;
    }
    const char* body = text;
    std::size_t length = static_cast<std::size_t>(written);
    wchar_t prefix[3] = {sign};
    std::size_t prefixLength = signLength;
    if (hex) {
        // "0x" goes before the '0' padding.
        prefix[prefixLength++] = L'0';
        prefix[prefixLength++] = upper ? L'X' : L'x';
        body += 2;
        length -= 2;
    }
    // Zeros past the C library's precision go before the exponent.
    const char mark = hex ? (upper ? 'P' : 'p') : (upper ? 'E' : 'e');
    const char* exponent = static_cast<const char*>(std::memchr(body, mark, length));
    const std::size_t head = exponent ? static_cast<std::size_t>(exponent - body) : length;
    putField(sink, conversion, prefix, prefixLength, length + extraZeros, true, [&] {
        putBytes(sink, body, head);
        putRepeated(sink, L'0', extraZeros);
        putBytes(sink, body + head, length - head);
    });
    return true;
}

// Reads a decimal number into value; false when it overflows an int.
bool parseNumber(const wchar_t*& p, std::size_t& value) {
    value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        if (value > (INT_MAX - 9) / 10) {
            return false;
        }
        value = value * 10 + static_cast<std::size_t>(*p - L'0');
    }
    return true;
}

// Reads the flags, width, precision and length modifier after a '%'; false when a number
// overflows an int.
bool parseConversion(const wchar_t*& p, Conversion& conversion, va_list& args) {
    for (;; ++p) {
        if (*p == L'-') {
            conversion.left = true;
        } else if (*p == L'0') {
            conversion.zero = true;
        } else if (*p == L'+') {
            conversion.plus = true;
        } else if (*p == L' ') {
            conversion.space = true;
        } else if (*p == L'#') {
            conversion.alternate = true;
        } else {
            break;
        }
    }
    if (*p == L'*') {
        ++p;
        const int width = va_arg(args, int);
        if (width < 0) {
            conversion.left = true;
            conversion.width = 0u - static_cast<unsigned>(width);
        } else {
            conversion.width = static_cast<std::size_t>(width);
        }
    }
    // Digits, also right after a '*' width: as the runtime reads them, they replace it
    // ("%0*2d" is two wide whatever the argument; the argument is still taken).
    if (*p >= L'0' && *p <= L'9' && !parseNumber(p, conversion.width)) {
        return false;
    }
    if (*p == L'.') {
        ++p;
        conversion.hasPrecision = true;
        if (*p == L'*') {
            ++p;
            const int precision = va_arg(args, int);
            // A negative precision counts as none.
            conversion.hasPrecision = precision >= 0;
            conversion.precision = precision >= 0 ? static_cast<std::size_t>(precision) : 0;
        } else if (!parseNumber(p, conversion.precision)) {
            return false;
        }
    }
    switch (*p) {
        case L'h':
            ++p;
            conversion.length = *p == L'h' ? (++p, Length::Char) : Length::Short;
            break;
        case L'l':
            ++p;
            conversion.length = *p == L'l' ? (++p, Length::LongLong) : Length::Long;
            break;
        case L'L':
            ++p;
            conversion.length = Length::LongDouble;
            break;
        case L'w':
            ++p;
            conversion.length = Length::Wide;
            break;
        case L'T':
            ++p;
            conversion.length = Length::Natural;
            break;
        case L'I':
            ++p;
            if (p[0] == L'3' && p[1] == L'2') {
                p += 2;
                conversion.length = Length::Int32;
            } else if (p[0] == L'6' && p[1] == L'4') {
                p += 2;
                conversion.length = Length::Int64;
            } else {
                conversion.length = Length::Size;
            }
            break;
        case L'z':
        case L'j':
        case L't':
            ++p;
            conversion.length = Length::Size;
            break;
        default:
            break;
    }
    return true;
}

// %c %C %s %S: in the wide family c and s are wide, C and S narrow; h makes either narrow, l
// and w wide, and T gives the function's own width, wide.
bool putText(FormatSink& sink, const Conversion& conversion, wchar_t type, va_list& args) {
    const Length length = conversion.length;
    if (length != Length::None && length != Length::Short && length != Length::Long &&
        length != Length::Wide && length != Length::Natural) {
        return false;
    }
    const bool narrow =
        length == Length::Short || (length == Length::None && type != L'c' && type != L's');
    if (type == L's' || type == L'S') {
        if (narrow) {
            putNarrow(sink, conversion, va_arg(args, const char*));
        } else {
            putWide(sink, conversion, va_arg(args, const wchar_t*));
        }
    } else if (narrow) {
        putUnit(sink, conversion, static_cast<unsigned char>(va_arg(args, int)));
    } else {
        // wchar_t is a 16-bit unit on Windows; a wider value is cut to it.
        putUnit(sink, conversion, static_cast<wchar_t>(va_arg(args, int) & 0xFFFF));
    }
    return true;
}

// Formats one conversion of the given type; false when the type or its length modifier is not
// one the runtime knows, or is %n.
bool convert(FormatSink& sink, const Conversion& conversion, wchar_t type, va_list& args) {
    const Length length = conversion.length;
    switch (type) {
        case L'%':
            if (length != Length::None) {
                return false;
            }
            sink.put(L"%", 1);
            return true;
        case L'd':
        case L'i': {
            if (!isIntegerLength(length)) {
                return false;
            }
            const std::int64_t value = readSigned(args, length);
            const auto magnitude = static_cast<std::uint64_t>(value);
            putInteger(sink, conversion, signOf(conversion, value < 0),
                       value < 0 ? 0 - magnitude : magnitude, 10, false);
            return true;
        }
        case L'o':
        case L'u':
        case L'x':
        case L'X': {
            if (!isIntegerLength(length)) {
                return false;
            }
            const unsigned base = type == L'o' ? 8 : type == L'u' ? 10 : 16;
            putInteger(sink, conversion, 0, readUnsigned(args, length), base, type == L'X');
            return true;
        }
        case L'p': {
            if (length != Length::None) {
                return false;
            }
            // All 16 digits of a 64-bit address, upper case, whatever precision was asked.
            Conversion pointer = conversion;
            pointer.hasPrecision = true;
            pointer.precision = 2 * sizeof(void*);
            const auto address = reinterpret_cast<std::uintptr_t>(va_arg(args, const void*));
            putInteger(sink, pointer, 0, address, 16, true);
            return true;
        }
        case L'c':
        case L'C':
        case L's':
        case L'S':
            return putText(sink, conversion, type, args);
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            if (length == Length::LongDouble) {
                // A caller passes a long double here; Windows holds it as a double.
                return putFloating(sink, conversion, type,
                                   static_cast<double>(va_arg(args, long double)));
            }
            if (length != Length::None && length != Length::Long) {
                return false;
            }
            return putFloating(sink, conversion, type, va_arg(args, double));
        default:
            // %n among them: the runtime refuses it as an invalid format.
            return false;
    }
}

class BufferSink : public FormatSink {
  public:
    BufferSink(wchar_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void put(const wchar_t* units, std::size_t count) override {
        const std::size_t room = capacity_ - length_;
        if (count > room) {
            overflowed_ = true;
            count = room;
        }
        std::wmemcpy(buffer_ + length_, units, count);
        length_ += count;
    }
    std::size_t length() const { return length_; }
    bool overflowed() const { return overflowed_; }

  private:
    wchar_t* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool overflowed_ = false;
};

class StringSink : public FormatSink {
  public:
    explicit StringSink(std::wstring& text) : text_(text) {}
    void put(const wchar_t* units, std::size_t count) override { text_.append(units, count); }

  private:
    std::wstring& text_;
};

}  // namespace

bool formatTo(FormatSink& sink, const wchar_t* format, va_list args) {
    if (!format) {
        return false;
    }
    va_list list;
    va_copy(list, args);
    bool ok = true;
    const wchar_t* p = format;
    while (*p) {
        const wchar_t* literal = p;
        while (*p && *p != L'%') {
            ++p;
        }
        if (p != literal) {
            sink.put(literal, static_cast<std::size_t>(p - literal));
        }
        if (!*p) {
            break;
        }
        ++p;
        Conversion conversion;
        if (!parseConversion(p, conversion, list) || !*p || !convert(sink, conversion, *p, list)) {
            ok = false;
            break;
        }
        ++p;
    }
    va_end(list);
    return ok;
}

int vsnwprintf_s(wchar_t* buffer, std::size_t bufferSize, std::size_t count, const wchar_t* format,
                 va_list args) {
    if (!buffer || bufferSize == 0) {
        return -1;
    }
    BufferSink sink(buffer, count < bufferSize - 1 ? count : bufferSize - 1);
    const bool ok = formatTo(sink, format, args);
    buffer[sink.length()] = L'\0';
    if (!ok || sink.overflowed() || sink.length() > INT_MAX) {
        // Only a count below the buffer's size (or kTruncate) asks for truncation; otherwise
        // a text that does not fit is an error, and the runtime leaves the buffer empty.
        if (ok && sink.overflowed() && count != kTruncate && count >= bufferSize) {
            buffer[0] = L'\0';
        }
        return -1;
    }
    return static_cast<int>(sink.length());
}

int snwprintf_s(wchar_t* buffer, std::size_t bufferSize, std::size_t count, const wchar_t* format,
                ...) {
    va_list args;
    va_start(args, format);
    const int result = vsnwprintf_s(buffer, bufferSize, count, format, args);
    va_end(args);
    return result;
}

std::wstring vformatString(const wchar_t* format, va_list args) {
    std::wstring text;
    StringSink sink(text);
    formatTo(sink, format, args);
    return text;
}

std::wstring formatString(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = vformatString(format, args);
    va_end(args);
    return text;
}

}  // namespace platform
