#pragma once

#include <string>
#include <vector>

namespace platform {

// A path value with the Windows rules of the file-system library (root names "C:" and
// "\\server", separators '\' and '/'), purely lexical. Stores its text verbatim; the
// operations keep boost.filesystem's names so calling code reads as it would on Windows.
class WinPath {
  public:
    WinPath() = default;
    WinPath(std::wstring text) : text_(std::move(text)) {}
    WinPath(const wchar_t* text) : text_(text) {}

    const std::wstring& native() const { return text_; }
    const std::wstring& wstring() const { return text_; }
    std::wstring generic_wstring() const;  // every '\' as '/'
    bool empty() const { return text_.empty(); }

    WinPath root_name() const;
    WinPath root_directory() const;
    WinPath root_path() const;
    WinPath relative_path() const;
    WinPath parent_path() const;
    WinPath filename() const;
    WinPath& remove_filename();

    bool has_root_name() const;
    bool has_root_directory() const;
    bool is_absolute() const;
    bool is_relative() const { return !is_absolute(); }

    // The texts of the forward iteration: root name verbatim, root directory as "/", names,
    // a trailing separator as ".".
    std::vector<std::wstring> elements() const;

    WinPath lexically_normal() const;
    int compare(const WinPath& other) const;

    WinPath& operator/=(const WinPath& right);

  private:
    std::wstring text_;
};

WinPath operator/(const WinPath& left, const WinPath& right);
inline bool operator==(const WinPath& a, const WinPath& b) {
    return a.compare(b) == 0;
}
inline bool operator!=(const WinPath& a, const WinPath& b) {
    return a.compare(b) != 0;
}
inline bool operator<(const WinPath& a, const WinPath& b) {
    return a.compare(b) < 0;
}

// absolute(p, base): lexical, as the file-system library does it on Windows. A base that is
// not absolute is first made absolute against currentDirectory().
WinPath absolute(const WinPath& path, const WinPath& base);

}  // namespace platform
