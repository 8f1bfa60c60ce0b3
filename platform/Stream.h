#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// A stream of the Windows C runtime (FILE) in text or binary mode. Text mode ("C" locale)
// writes a UTF-16 unit below 256 as the byte of that value, any other unit as '?', and each
// line feed as CR LF. Binary mode ('b' in the mode) writes bytes unchanged, and print() writes
// each unit as its two bytes, low byte first. Standard output and standard error are text
// streams, flushed after every print.
class Stream {
  public:
    // Whether an open may pass through a symbolic link at the path's own final name.
    enum class LinkAtName { follow, refuse };

    static Stream* standardOutput();
    static Stream* standardError();

    // _wfsopen(path, mode, _SH_DENYWR). path is a Windows path (drive mapping applies).
    // Opens with the mode's flags but without truncating, refuses a directory, takes flock
    // (shared for a read-only open, exclusive for one that writes, non-blocking; a conflict
    // fails the open), and only then truncates a regular file for "w" modes, so a refused
    // open changes nothing. No open blocks: a FIFO without a reader refuses a writer (ENXIO).
    // With LinkAtName::refuse a link at the final name fails the open (ELOOP).
    // Null on failure, with errno set. The caller owns the stream until close().
    static Stream* openDenyWrite(const std::wstring& path, const char* mode,
                                 LinkAtName links = LinkAtName::follow);

    // CreateFileW(CREATE_NEW) + _wfdopen: creates a file that must not exist yet (a link at
    // its name is not followed: the open fails), with the permission bits given (the umask
    // still applies), locked exclusively as openDenyWrite does, opened with mode ("wb",
    // "wb+", ...). Null on failure, with errno set.
    static Stream* createNew(const std::wstring& path, const char* mode, unsigned permissions);

    // _fdopen: a stream with mode over a descriptor that the stream then owns (closed on
    // failure too). Null on failure, with errno set.
    static Stream* fromDescriptor(int fd, const char* mode);

    // fwprintf / vfwprintf: answers the number of units formatted, or -1 on failure.
    int print(const wchar_t* format, ...);
    int vprint(const wchar_t* format, va_list args);
    // vprint for a file opened for appending that must never hold part of a text: the text
    // is flushed at once, and when any of it cannot be written the file is cut back to the
    // length it had before. Answers as vprint: -1 also when the text was not tried, because
    // earlier texts could not be flushed, the length could not be read, or an earlier cut
    // failed (the file then ends in the part it kept, and takes nothing more).
    int vprintWhole(const wchar_t* format, va_list args);

    std::size_t read(void* buffer, std::size_t size);  // fread(buffer, 1, size)
    // fwrite(buffer, 1, size): the number of the caller's bytes taken. In text mode each
    // line feed is written as CR LF.
    std::size_t write(const void* buffer, std::size_t size);
    bool atEnd() const;  // feof
    int flush();         // fflush: 0 or EOF
    int seekEnd();       // _fseeki64(0, SEEK_END): 0 or -1
    // fflush + _commit: the stream's bytes are on the disk. 0, or -1 with errno set.
    int sync();
    // The permission bits (07777) of the open file; 0 when they cannot be read.
    unsigned permissions() const;
    // Whether the open file is a regular file (not a device, FIFO or socket).
    bool isRegularFile() const;
    // How many names the open file has (hard links); -1 when it cannot be read.
    std::int64_t linkCount() const;
    // The length of the open file in bytes; -1 when it cannot be read.
    std::int64_t length() const;
    // Whether path (a Windows path) names the open file itself at this moment: what stands
    // at the path's final name, a link not followed, is the same file (device and inode).
    // False when it names another file or nothing, or cannot be looked at.
    bool isNamedBy(const std::wstring& path) const;
    // fclose: 0 or EOF. Deletes this object; the standard streams are only flushed.
    int close();

    FILE* file() const { return file_; }
    bool textMode() const { return text_; }

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

  private:
    Stream(FILE* file, bool text, bool standard);
    ~Stream() = default;
    // Owns an opened file: closes it (errno ENOMEM) when the object cannot be made.
    static Stream* adopt(FILE* file, bool text);

    FILE* file_;
    bool text_;
    bool standard_;
    bool cutFailed_ = false;  // vprintWhole could not take a failed text back out
};

// wprintf: formats to standard output.
int wprintf(const wchar_t* format, ...);

}  // namespace platform
