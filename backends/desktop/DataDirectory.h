#pragma once
// Where the desktop game keeps its settings and downloaded pictures.
#include <string>
#include <vector>

namespace bv {

// In order of preference: $XDG_DATA_HOME/bv/, then the XDG default
// ~/.local/share/bv/, then a private directory of this user's own in the
// temporary directory. Null or empty variables are skipped; a relative
// $XDG_DATA_HOME is ignored, as the XDG rules say.
std::vector<std::string> dataDirectoryCandidates(const char* xdgDataHome, const char* home, const char* tmpDir,
                                                 unsigned uid);

struct DataDirectory {
    std::string path;     // with a trailing '/'; empty when no candidate served
    std::string refused;  // why the first candidate was passed over; empty when it served
};

// The first candidate that exists as a writable directory or can be made so
// (parents included). A candidate directly in sharedRoot (the temporary
// directory, which other users can write to) is taken only as a real directory (not a link) owned by
// this user and closed to everybody else; it is made with mode 0700.
DataDirectory pickDataDirectory(const std::vector<std::string>& candidates, const std::string& sharedRoot,
                                unsigned uid);

}  // namespace bv
