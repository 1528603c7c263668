#pragma once
// Share on the desktop: the share snapshot that the round leaves in the
// writable directory (the banner and the screen, what a phone hands to its
// share sheet) is saved into the user's pictures folder, in a "BV" folder,
// under a name with the score and the time, and shown with the desktop's
// viewer. A pictures folder that is missing or cannot be written is logged
// and nothing else happens.
#include <ctime>
#include <functional>
#include <string>

namespace bv {

class Log;

struct DesktopShare {
    // The share snapshot to save (a PNG picture).
    std::string snapshotPath;
    // The environment: HOME, XDG_CONFIG_HOME and XDG_PICTURES_DIR are read.
    std::function<const char*(const char*)> env;
    // Shows a saved picture; false when no viewer could be started.
    std::function<bool(const std::string& path)> show;
    std::function<std::time_t()> now;
};

// The desktop's own: std::getenv, xdg-open started on its own (not through
// a shell, not waited for) and the clock.
DesktopShare desktopShare(const std::string& snapshotPath);

// The pictures folder: XDG_PICTURES_DIR as user-dirs.dirs (in
// $XDG_CONFIG_HOME, else ~/.config) sets it, else the environment's
// XDG_PICTURES_DIR, else ~/Pictures. Empty without a home. A user-dirs.dirs
// that is not a small regular file is passed over (and said in the log).
std::string picturesFolder(const std::function<const char*(const char*)>& env, Log* log = nullptr);

// Saves the snapshot as "<pictures>/BV/BV-<score>-<YYYYmmdd-HHMMSS>.png"
// (another file of that name is never replaced: "-2", "-3"... follow),
// written whole before it appears under its name, then shows it and logs
// the path. Answers the saved path, or empty when nothing was saved (and
// says why in the log).
std::string shareSnapshot(const DesktopShare& share, int score, Log& log);

}  // namespace bv
