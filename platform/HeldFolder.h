#pragma once

#include <string>

namespace platform {

// A folder looked up once by its Windows path and held while the object lives: meanwhile
// every path on its drive at or below it reaches this very folder, never its name again, so a
// link or a folder swapped in at the name cannot turn what is done there elsewhere (holdFolder,
// DriveMap.h, says how, with and without /proc). The hold belongs to the thread that made it.
//
// Each symbolic link met on the way from the folder's own name on (the link at the name and
// every link its target passes through) is followed only when it belongs to the user running
// the process or to root: a link that another account could plant or change is never
// followed. The folder is held with O_PATH, so it needs no read right.
class HeldFolder {
  public:
    enum class State {
        held,
        refusedLink,  // a link on the way that the rule does not follow, a chain of links
                      // longer than the kernel's limit, or a target too long to read whole
        notHeld,      // nothing could be held: no folder there, no right to reach it, or a
                      // path that is not on a drive (a relative one)
    };

    explicit HeldFolder(const std::wstring& path);
    ~HeldFolder();

    State state() const { return state_; }

    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

  private:
    int fd_ = -1;
    State state_ = State::notHeld;
};

}  // namespace platform
