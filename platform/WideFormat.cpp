#include "platform/WideFormat.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace platform {

namespace {

struct Conversion {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    std::size_t width = 0;
};

// Writes one conversion's field: padding, sign, body, in the order the flags ask for.
// Windows pads every conversion with '0' under that flag, strings included.
template <typename Body>
void putField(FormatSink& sink, const Conversion& conversion, wchar_t sign, std::size_t length,
              Body body) {
    const std::size_t used = length + (sign ? 1 : 0);
    const std::size_t padding = conversion.width > used ? conversion.width - used : 0;
    auto pad = [&sink](wchar_t unit, std::size_t count) {
        wchar_t units[32];
        for (wchar_t& u : units) {
            u = unit;
        }
        while (count > 0) {
            const std::size_t chunk = count < 32 ? count : 32;
            sink.put(units, chunk);
            count -= chunk;
        }
    };
    if (!conversion.left && !conversion.zero) {
        pad(L' ', padding);
    }
    if (sign) {
        sink.put(&sign, 1);
    }
    if (!conversion.left && conversion.zero) {
        pad(L'0', padding);
    }
    body();
    if (conversion.left) {
        pad(L' ', padding);
    }
}

void putNumber(FormatSink& sink, const Conversion& conversion, wchar_t sign, unsigned value,
               unsigned base) {
    wchar_t digits[16];
    std::size_t count = 0;
    do {
        digits[sizeof digits / sizeof digits[0] - ++count] = L"0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    const wchar_t* first = digits + (sizeof digits / sizeof digits[0] - count);
    putField(sink, conversion, sign, count, [&] { sink.put(first, count); });
}

void putSigned(FormatSink& sink, const Conversion& conversion, int value) {
    wchar_t sign = 0;
    auto magnitude = static_cast<unsigned>(value);
    if (value < 0) {
        sign = L'-';
        magnitude = 0u - magnitude;
    } else if (conversion.plus) {
        sign = L'+';
    } else if (conversion.space) {
        sign = L' ';
    }
    putNumber(sink, conversion, sign, magnitude, 10);
}

void putWide(FormatSink& sink, const Conversion& conversion, const wchar_t* text) {
    if (!text) {
        text = L"(null)";
    }
    const std::size_t length = std::wcslen(text);
    putField(sink, conversion, 0, length, [&] { sink.put(text, length); });
}

// Each byte becomes the unit of its value, as the "C" locale does.
void putNarrow(FormatSink& sink, const Conversion& conversion, const char* text) {
    if (!text) {
        putWide(sink, conversion, nullptr);
        return;
    }
    const std::size_t length = std::strlen(text);
    putField(sink, conversion, 0, length, [&] {
        wchar_t units[64];
        for (std::size_t done = 0; done < length;) {
            std::size_t chunk = 0;
            for (; chunk < 64 && done + chunk < length; ++chunk) {
                units[chunk] = static_cast<unsigned char>(text[done + chunk]);
            }
            sink.put(units, chunk);
            done += chunk;
        }
    });
}

// Reads the flags and width after a '%'; false when the width overflows an int.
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
        return true;
    }
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        if (conversion.width > (INT_MAX - 9) / 10) {
            return false;
        }
        conversion.width = conversion.width * 10 + static_cast<std::size_t>(*p - L'0');
    }
    return true;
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
        if (!parseConversion(p, conversion, list)) {
            ok = false;
            break;
        }
        const wchar_t type = *p++;
        if (type == L'%') {
            sink.put(L"%", 1);
        } else if (type == L'd') {
            putSigned(sink, conversion, va_arg(list, int));
        } else if (type == L'u') {
            putNumber(sink, conversion, 0, va_arg(list, unsigned), 10);
        } else if (type == L'x') {
            putNumber(sink, conversion, 0, va_arg(list, unsigned), 16);
        } else if (type == L'l' && *p == L's') {
            ++p;
            putWide(sink, conversion, va_arg(list, const wchar_t*));
        } else if (type == L'h' && *p == L's') {
            ++p;
            putNarrow(sink, conversion, va_arg(list, const char*));
        } else {
            ok = false;
            break;
        }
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
