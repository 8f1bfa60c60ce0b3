/*
 * Converts between the process's native UTF-8 bytes and UTF-16 units held in wchar_t, and compares
 * wide strings ignoring ASCII case. widenNative decodes one sequence at a time with decodeOne and
 * stores any byte that starts no valid sequence as an escape unit. narrowNative turns escape units
 * back into those bytes and encodes the rest with appendUtf8. Code points above U+FFFF travel as
 * surrogate pairs both ways, so narrowing a widened text gives back its bytes.
 */
#include "platform/WideText.h"

#include <cstdint>

namespace platform {

namespace {

// Only bytes 0x80..0xFF are ever escaped, because decodeOne accepts every byte below 0x80.
constexpr wchar_t kEscapeBase = 0xDC00;  // raw byte b becomes U+DC00 + b (b >= 0x80)

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at bytes[0], with its code point, or 0 when the
// lead byte does not start one (overlong, surrogate, above U+10FFFF, truncated).
std::size_t decodeOne(const unsigned char* bytes, std::size_t available, std::uint32_t& code) {
    const unsigned char lead = bytes[0];
    std::size_t length;
    std::uint32_t minimum;
    // Each lead range fixes the length, the smallest code point that length may carry, and the
    // lead's payload bits; 0xC0, 0xC1 and 0xF5..0xFF begin nothing valid.
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (available < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i])) {
            return 0;
        }
        // Six payload bits come from each continuation byte: C3 A9 gives (0x03 << 6) | 0x29 =
        // 0xE9.
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    // The overlong E0 80 80 (0), the surrogate ED A0 80 (0xD800) and F4 90 80 80 (0x110000) are
    // all rejected here.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

wchar_t foldAscii(wchar_t unit) {
    return (unit >= L'A' && unit <= L'Z') ? unit + 32 : unit;
}

}  // namespace

std::wstring widenNative(const char* bytes, std::size_t length) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    std::wstring out;
    // Each byte yields at most one unit, so length units always suffice.
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        std::uint32_t code = 0;
        const std::size_t used = decodeOne(in + i, length - i, code);
        // Only the lead byte is escaped and decoding resumes at the next byte, so a valid sequence
        // after a stray byte still decodes.
        if (used == 0) {
            out += static_cast<wchar_t>(kEscapeBase + in[i]);
            ++i;
            continue;
        }
        // U+1F600 leaves 0xF600, giving the pair 0xD83D, 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
        i += used;
    }
    return out;
}

std::wstring widenNative(const std::string& bytes) {
    return widenNative(bytes.data(), bytes.size());
}

bool narrowNative(const std::wstring& text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Past the end the next unit reads as 0, so a final high surrogate fails too.
            const auto next = i + 1 < text.size() ? static_cast<std::uint32_t>(text[i + 1]) : 0u;
            if (next < 0xDC00 || next > 0xDFFF) {
                return false;
            }
            appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out += static_cast<char>(unit - kEscapeBase);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else {
            appendUtf8(unit, out);
        }
    }
    return true;
}

int wcsicmp(const wchar_t* left, const wchar_t* right) {
    for (;; ++left, ++right) {
        const auto a = static_cast<std::uint32_t>(foldAscii(*left));
        const auto b = static_cast<std::uint32_t>(foldAscii(*right));
        // Units compare as unsigned after folding; a string that ends first meets a larger unit,
        // so "ab" against "ABC" gives -1.
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (a == 0) {
            return 0;
        }
    }
}

}  // namespace platform
