#pragma once

#include <string>

namespace platform {

// fsync of a folder, so that a rename or a creation inside it survives a power loss.
// Answers 0, or the Windows number of the failure (3 for a path that is not a folder).
int syncDirectory(const std::wstring& path);

}  // namespace platform
