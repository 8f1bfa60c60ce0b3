#pragma once

#include <cstdint>
#include <string>

#include <boost/system/error_code.hpp>

#include "library/io/TeskFileFilter.h"
#include "platform/DirectoryIterator.h"
#include "platform/WinPath.h"

namespace tesk::io {

// Removes one leading ".\" from a child name; a lone "." or "./" stays.
std::wstring stripCurrentDirectoryPrefix(const std::wstring& name);

// The lexically normal form, cut at its first NUL, with fixRootSeparators applied.
std::wstring normalizePath(const platform::WinPath& input);

// Gives a drive root a backslash (C:/a/b becomes C:\a/b) and a UNC text backslashes only.
void fixRootSeparators(std::wstring& text);

// The library's file-system object: one path (stored as given, never normalised), questions
// about what it names, changes there, and a walk over a directory. Objects live on the heap
// and are deleted by their owner through the virtual destructor.
class TeskFile {
  public:
    // Owned by the caller; never null. Allocation failures throw TeskStdException.
    static TeskFile* create(const std::wstring& path);
    static TeskFile* create(const std::wstring& parentPath, const std::wstring& childName);

    explicit TeskFile(const std::wstring& path);
    // The parent, then (unless the child is empty after stripCurrentDirectoryPrefix) a
    // backslash when the parent does not already end in a separator, then the child.
    TeskFile(const std::wstring& parentPath, const std::wstring& childName);

    TeskFile(const TeskFile&) = delete;
    TeskFile& operator=(const TeskFile&) = delete;

    virtual ~TeskFile();
    virtual TeskFile* clone() const;
    virtual TeskFile* getParentFile() const;
    virtual bool equals(const TeskFile& other) const;
    virtual std::wstring getPath() const;
    virtual std::wstring getNormalPath() const;
    virtual std::wstring getAbsolutePath() const;
    virtual std::wstring getAbsoluteNormalPath() const;
    virtual std::wstring getCanonicalPath() const;
    virtual std::wstring getName() const;
    virtual std::wstring readSymbolicLink() const;
    virtual std::int64_t length() const;
    virtual bool exists(bool noFollowLinks) const;
    virtual bool isAbsolute() const;
    virtual bool isRelative() const;
    virtual bool isFile(bool noFollowLinks) const;
    virtual bool isDirectory(bool noFollowLinks) const;
    virtual bool isSymbolicLink() const;
    virtual bool isOtherKindA(bool noFollowLinks) const;
    virtual bool isOtherKindB(bool noFollowLinks) const;
    virtual bool isHidden() const;
    virtual bool isArchive() const;
    virtual bool isEmpty() const;
    virtual std::int64_t lastModified() const;
    [[noreturn]] virtual void unsupportedOperationA() const;
    [[noreturn]] virtual void unsupportedOperationB() const;
    [[noreturn]] virtual void unsupportedOperationC() const;
    virtual bool mkdir() const;
    virtual bool mkdirs() const;
    virtual bool noOperationA() const;
    virtual bool noOperationB() const;
    virtual bool noOperationC() const;
    virtual bool noOperationD() const;
    virtual bool renameTo(const TeskFile& destination) const;
    virtual bool remove() const;
    virtual void resetIterator(TeskFileFilter* filter);
    virtual void resetIterator();
    virtual bool skipRemainingEntries();
    virtual bool hasNext();
    virtual TeskFile* next();

    // message + " (" + path + ", " (when the path is not empty) + "error=N, " + the
    // category's text for N + ").".
    std::wstring makeErrorText(const std::wstring& message,
                               const boost::system::error_code& error) const;

    // Status checks. A not-found failure answers false (checkExistence leaves its number in
    // error); access denied, the standard numbers and every other number throw.
    bool checkExistence(const platform::WinPath& target, boost::system::error_code& error) const;
    bool checkIsFile() const;
    bool checkIsDirectory() const;
    bool checkIsSymbolicLink() const;

  private:
    // The two resets: a directory restarts at its first entry with the given filter; anything
    // else just marks the object as iterating.
    void doResetIterator(TeskFileFilter* newFilter);
    // Moves the iterator to the next entry the filter keeps and makes it pendingEntry; leaves
    // pendingEntry null at the end.
    void fetchNext();
    // False when the path names no directory; otherwise an entry is fetched ahead unless one is
    // already waiting.
    bool fetchIfDirectory();

    platform::WinPath path;
    bool iterating = false;
    platform::DirectoryIterator iterator;
    platform::DirectoryIterator iteratorEnd;
    TeskFileFilter* filter = nullptr;
    TeskFile* pendingEntry = nullptr;
};

}  // namespace tesk::io
