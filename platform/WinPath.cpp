/*
 * Takes apart and joins Windows path text held as written in text_, where '\' and '/' are treated
 * alike. walk splits the text into elements: a root name such as "C:" or "\\srv", a "/" marker for
 * the root directory, the names, and a "." marker for a trailing separator. relative_path,
 * elements, lexically_normal and compare work on that list. root_directory, filename, parent_path
 * and remove_filename instead cut the text at positions found by rootDirectoryPos, filenamePos and
 * parentLength. operator/= adds a '\' only where no separator or colon joins the sides, and
 * absolute builds on it through resolve.
 */
#include "platform/WinPath.h"

#include <algorithm>

#include "platform/DriveMap.h"

namespace platform {
namespace {

using Text = std::wstring;
constexpr std::size_t npos = Text::npos;
const wchar_t* const kSeparators = L"\\/";

bool isSep(wchar_t c) {
    return c == L'\\' || c == L'/';
}
bool isAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
bool startsWithTwoSeps(const Text& s) {
    return s.size() >= 2 && isSep(s[0]) && isSep(s[1]);
}
bool endsWithColon(const Text& s) {
    return !s.empty() && s.back() == L':';
}

// "\\server", "\\?", "\\.": the element after them is the root directory.
bool isNetworkName(const Text& e) {
    return e.size() > 2 && startsWithTwoSeps(e) && !isSep(e[2]);
}

// The first separator at or after `from`, if it lies before `m`.
std::size_t sepBefore(const Text& s, std::size_t from, std::size_t m) {
    const std::size_t p = s.find_first_of(kSeparators, from);
    return p < m ? p : npos;
}

// pos is where the element starts; walk finds the next one at pos + text.size(), which is why the
// "/" marker sits on the last separator of a leading run.
struct Element {
    std::size_t pos;
    Text text;
};

// The text from 0 to the next separator or ':' at or after `from`; a stopping ':' is kept.
Text leadingName(const Text& s, std::size_t from) {
    std::size_t end = s.find_first_of(L"\\/:", from);
    if (end == npos) {
        end = s.size();
    } else if (s[end] == L':') {
        ++end;
    }
    return s.substr(0, end);
}

Element firstElement(const Text& s) {
    if (s.empty()) {
        return {npos, Text()};
    }
    // Two leading separators start a root name such as "\\srv" unless a third follows; any other
    // leading run becomes the "/" marker.
    if (startsWithTwoSeps(s) && (s.size() == 2 || !isSep(s[2]))) {
        return {0, leadingName(s, 2)};
    }
    if (isSep(s[0])) {
        const std::size_t end = std::min(s.find_first_not_of(kSeparators), s.size());
        return {end - 1, L"/"};
    }
    return {0, leadingName(s, 0)};
}

// Position of the root directory within the first m characters.
std::size_t rootDirectoryPos(const Text& s, std::size_t m) {
    // "X:\" has the root directory at 2 and a bare "\\" has none; after "\\?\" or "\\srv" it is
    // the next separator within m. Otherwise only a leading separator counts, so "C:x" has none.
    if (m > 2 && s[1] == L':' && isSep(s[2])) {
        return 2;
    }
    if (m == 2 && isSep(s[0]) && isSep(s[1])) {
        return npos;
    }
    if (m > 4 && startsWithTwoSeps(s) && s[2] == L'?' && isSep(s[3])) {
        return sepBefore(s, 4, m);
    }
    if (m > 3 && startsWithTwoSeps(s) && !isSep(s[2])) {
        return sepBefore(s, 2, m);
    }
    return m > 0 && isSep(s[0]) ? 0 : npos;
}

// Whether the separator run holding index i is the root directory.
bool isRootSeparator(const Text& s, std::size_t i) {
    while (i > 0 && isSep(s[i - 1])) {
        --i;
    }
    // Backing up first makes every separator of a run answer alike; the run is the root when it
    // opens the text, follows "X:", or is the first separator after "\\srv".
    if (i == 0 || (i == 2 && isAsciiLetter(s[0]) && s[1] == L':')) {
        return true;
    }
    return startsWithTwoSeps(s) && i >= 3 && i == s.find_first_of(kSeparators, 2);
}

// Where the last name starts within the first m characters.
std::size_t filenamePos(const Text& s, std::size_t m) {
    if (m == 2 && isSep(s[0]) && isSep(s[1])) {
        return 0;
    }
    // A trailing separator counts as the last name; filename() turns it into "." unless it is the
    // root.
    if (m > 0 && isSep(s[m - 1])) {
        return m - 1;
    }
    std::size_t p = m == 0 ? npos : s.find_last_of(kSeparators, m - 1);
    // With no separator, a colon ends the prefix: "C:foo" gives 2. Searching from m - 2 ignores a
    // final colon, so "C:" gives 0.
    if (p == npos && m > 1) {
        p = s.find_last_of(L':', m - 2);
    }
    return p == npos || (p == 1 && isSep(s[0])) ? 0 : p + 1;
}

std::vector<Element> walk(const Text& s) {
    std::vector<Element> out;
    if (s.empty()) {
        return out;
    }
    out.push_back(firstElement(s));
    const std::size_t n = s.size();
    for (;;) {
        const Text previous = out.back().text;
        std::size_t p = out.back().pos + previous.size();
        if (p == n) {
            break;
        }
        if (isSep(s[p])) {
            // Only one separator after a root name becomes the "/" marker; the rest of its run is
            // skipped on the next pass, since "/" is neither a network name nor colon-ended.
            if (isNetworkName(previous) || endsWithColon(previous)) {
                out.push_back({p, L"/"});
                continue;
            }
            p = s.find_first_not_of(kSeparators, p);
            if (p == npos) {
                // "a\b\" thus gives "a", "b", "."; "C:\" gives no ".".
                if (!isRootSeparator(s, n - 1)) {
                    out.push_back({n - 1, L"."});
                }
                break;
            }
        }
        const std::size_t end = std::min(s.find_first_of(kSeparators, p), n);
        out.push_back({p, s.substr(p, end - p)});
    }
    return out;
}

// Drops the last name and the separators before it, but stops at the root directory, which is
// looked for only before the name: "C:\a\b" gives "C:\a", "C:\a" keeps "C:\", and "\\srv\share"
// keeps "\\srv\".
std::size_t parentLength(const Text& s) {
    const std::size_t n = s.size();
    std::size_t e = filenamePos(s, n);
    const bool wasSep = n > 0 && isSep(s[e]);
    const std::size_t r = rootDirectoryPos(s, e);
    while (e > 0 && e - 1 != r && isSep(s[e - 1])) {
        --e;
    }
    // Four separators would otherwise leave their first one; this case makes the parent empty.
    return e == 1 && r == 0 && wasSep ? 0 : e;
}

// ".." may not climb over these: a root, "." and two-character names holding '.' or a drive.
bool isRemovableByDotDot(const Text& f) {
    if (f.empty() || f == L"." || f == L"/") {
        return false;
    }
    // So "a\.." cancels to ".", while "..\.." and "C:.." stay as they are.
    return f.size() != 2 || (f[0] != L'.' && f[1] != L'.' && f[1] != L':');
}

// absolute() against a base taken as it is.
WinPath resolve(const WinPath& p, const WinPath& base) {
    if (p.empty()) {
        return base;
    }
    if (p.has_root_name()) {
        if (p.has_root_directory()) {
            return p;
        }
        // "C:x" against "C:\w" joins "C:", "\", "w" and "x" into "C:\w\x".
        return p.root_name() / base.root_directory() / base.relative_path() / p.relative_path();
    }
    if (p.has_root_directory()) {
        return base.root_name() / p;
    }
    return base / p;
}

}  // namespace

std::wstring WinPath::generic_wstring() const {
    std::wstring out = text_;
    std::replace(out.begin(), out.end(), L'\\', L'/');
    return out;
}

WinPath WinPath::root_name() const {
    const Element first = firstElement(text_);
    const Text& e = first.text;
    // The first element is a root name only when it starts with two separators or ends with ':'; a
    // leading "/" marker is not one.
    return startsWithTwoSeps(e) || endsWithColon(e) ? e : Text();
}

WinPath WinPath::root_directory() const {
    const std::size_t r = rootDirectoryPos(text_, text_.size());
    return r == npos ? Text() : text_.substr(r, 1);
}

WinPath WinPath::root_path() const {
    return root_name().text_ + root_directory().text_;
}

WinPath WinPath::relative_path() const {
    for (const Element& e : walk(text_)) {
        // Root names and the "/" marker start with a separator and are skipped, as are colon-ended
        // elements; the rest is cut from the text with its separators as written.
        if (!isSep(e.text.front()) && !endsWithColon(e.text)) {
            return text_.substr(e.pos);
        }
    }
    return {};
}

WinPath WinPath::parent_path() const {
    return text_.substr(0, parentLength(text_));
}

WinPath WinPath::filename() const {
    const std::size_t n = text_.size();
    const std::size_t i = filenamePos(text_, n);
    // "a\b\" gives "."; the root separator of "C:\" is returned as written.
    if (n > 0 && i > 0 && isSep(text_[i]) && !isRootSeparator(text_, i)) {
        return L".";
    }
    return text_.substr(i);
}

WinPath& WinPath::remove_filename() {
    text_.resize(parentLength(text_));
    return *this;
}

bool WinPath::has_root_name() const {
    return !root_name().empty();
}

bool WinPath::has_root_directory() const {
    return rootDirectoryPos(text_, text_.size()) != npos;
}

bool WinPath::is_absolute() const {
    return has_root_name() && has_root_directory();
}

std::vector<std::wstring> WinPath::elements() const {
    std::vector<std::wstring> out;
    for (Element& e : walk(text_)) {
        out.push_back(std::move(e.text));
    }
    return out;
}

WinPath WinPath::lexically_normal() const {
    if (text_.empty()) {
        return {};
    }
    const std::vector<Element> parts = walk(text_);
    const std::size_t k = parts.size();
    WinPath result;
    for (std::size_t i = 0; i < k; ++i) {
        const Text& e = parts[i].text;
        // Interior "." elements are dropped; the first and the last, which may be the
        // trailing-separator marker, stay.
        if (e == L"." && i > 0 && i + 1 < k) {
            continue;
        }
        // ".." removes the name before it only where isRemovableByDotDot allows; otherwise it is
        // appended, so leading ".." elements pile up.
        if (e == L".." && !result.empty() && isRemovableByDotDot(result.filename().text_)) {
            result.remove_filename();
            // When the removal empties the result and only the trailing marker follows, the result
            // restarts from ".".
            if (result.empty() && i + 2 == k && parts[i + 1].text == L".") {
                result.text_ = L".";
            }
            continue;
        }
        // Appending turns the "/" marker into a '/' root separator and joins names with '\':
        // "C:\a\b" rebuilds as "C:/a\b".
        result /= WinPath(e);
    }
    if (result.empty()) {
        result.text_ = L".";
    }
    return result;
}

int WinPath::compare(const WinPath& other) const {
    const std::vector<Element> a = walk(text_);
    const std::vector<Element> b = walk(other.text_);
    for (std::size_t i = 0;; ++i) {
        if (i == a.size() || i == b.size()) {
            // The list that runs out first sorts first; (i != size) is 1 only for the longer list,
            // and both ending together gives 0.
            return (i != a.size()) - (i != b.size());
        }
        // Elements compare as raw units, case-sensitive; since walk collapses separator runs and
        // spells the root as "/", "a\\b" equals "a/b".
        if (const int c = a[i].text.compare(b[i].text)) {
            return c < 0 ? -1 : 1;
        }
    }
}

WinPath& WinPath::operator/=(const WinPath& right) {
    const Text tail = right.text_;  // a copy: right may be *this
    if (tail.empty()) {
        return *this;
    }
    // No separator is added after a drive colon, so "C:" / "a" is "C:a"; a right side starting
    // with a separator is appended as is, so "a" / "\b" is "a\b".
    if (!isSep(tail.front()) && !text_.empty() && !isSep(text_.back()) && text_.back() != L':') {
        text_ += L'\\';
    }
    text_ += tail;
    return *this;
}

WinPath operator/(const WinPath& left, const WinPath& right) {
    WinPath result(left);
    result /= right;
    return result;
}

WinPath absolute(const WinPath& path, const WinPath& base) {
    if (path.is_absolute()) {
        return path;  // the base plays no part, so it need not be resolved
    }
    return resolve(path, base.is_absolute() ? base : resolve(base, currentDirectory()));
}

}  // namespace platform
