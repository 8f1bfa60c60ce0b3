#pragma once

#include <string>

namespace tesk::io {

class TeskFile;

// Decides which entries a directory iteration hands out. The file object neither copies nor
// deletes a filter: whoever passes one keeps it alive while the object may call it.
class TeskFileFilter {
  public:
    virtual ~TeskFileFilter() = default;

    // directory is the iterating file object, name the entry's last path element.
    // True keeps the entry, false skips it.
    virtual bool accept(const TeskFile* directory, const std::wstring& name) = 0;
};

}  // namespace tesk::io
