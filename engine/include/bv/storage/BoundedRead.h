#pragma once
// Reading a file the game did not write itself this run: whatever stands at
// the path (a FIFO, a device, a folder, a link to one of them, a file far
// larger than its kind can be) is refused with a reason before a byte is
// read, and nothing waits on a writer that never comes.
#include <cstddef>
#include <optional>
#include <string>

namespace bv {

// What reading a file found: its bytes, or why not in a few words ("is a
// FIFO, not a regular file", "is larger than 262144 bytes", ...), for one
// log line after the file's name.
struct BoundedRead {
    std::optional<std::string> bytes;
    std::string problem;   // empty when bytes were read
    bool missing = false;  // nothing at the path (or a dangling link): often not worth a word
    explicit operator bool() const { return bytes.has_value(); }
};

// Reads the file at `path` whole, when it is a regular file (a link is
// followed) of at most `maxBytes` bytes. The open never blocks (a FIFO is
// refused before it is opened, and opened without waiting should one be
// swapped in between), and the read stops after `maxBytes`, so a file that
// grows while it is read is refused as well.
BoundedRead readBoundedFile(const std::string& path, size_t maxBytes);

// The largest files of each kind the game reads. The numbers are far above
// anything the game writes, and far below what would hurt.
// The OpenGL probe's cache: a header, the display, up to 64 library lines.
inline constexpr size_t kProbeCacheMaxBytes = size_t{256} << 10;
// A replay as text: the recorder stops at ten million frames (about 28 hours
// at 100 fps), which is about 60 MB; twice that leaves room for touches.
inline constexpr size_t kReplayFileMaxBytes = size_t{128} << 20;
// The share snapshot: one PNG of the screen.
inline constexpr size_t kSnapshotMaxBytes = size_t{16} << 20;
// Small text files: user-dirs.dirs, a layout.
inline constexpr size_t kConfigFileMaxBytes = size_t{1} << 20;

}  // namespace bv
