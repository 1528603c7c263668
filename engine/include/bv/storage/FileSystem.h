#pragma once
// The game's files: the asset search path and the writable directory.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bv/storage/BoundedRead.h"

namespace bv {

class Log;

class FileSystem {
public:
    explicit FileSystem(std::string resourceRoot, std::string writableDir);
    // Appends a folder (relative to the resource root, or absolute) to the
    // asset search path.
    void addSearchPath(const std::string& folder);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    // A bare name is looked up along the search path, in order; an absolute
    // path is taken as it is. Empty when nothing is found.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& path) const;
    // The writable directory, ending in '/'. Created if missing.
    const std::string& writablePath() const { return writableDir_; }
    // Whether a name joined to a folder stays inside it: not empty, not
    // absolute, without a backslash, and with no "." or ".." among its parts.
    static bool isNameInside(const std::string& name);
    // Writes a file inside the writable directory, atomically: the bytes go
    // to a temporary file in the same folder, are flushed to disk and renamed
    // over the name. Missing folders on the way are created. Nothing is
    // written through a symbolic link (at the file or at a folder on the way)
    // nor outside the writable directory. A write that fails leaves the
    // previous file as it was and is logged; returns false then.
    bool writeBytes(const std::string& fullPath, const void* data, size_t size) const;
    // The same without logging (safe on any thread): empty on success, else
    // why it failed.
    std::string tryWriteBytes(const std::string& fullPath, const void* data, size_t size) const;
    // Removes what writes cut short left behind (a process killed while it
    // wrote): the files in the writable directory, or in folders below it,
    // named as writeBytes names its temporary files, whose writer is no longer
    // running. Only regular files go; no symbolic link is followed. The
    // working directory given as the writable one ("./") is not the game's
    // own, and is left alone. Logs how many went; returns that number.
    int removeStaleTemporaryFiles() const;
    // Where writeBytes reports failures.
    void setLog(Log* log) { log_ = log; }
    // A file read whole, when it is a regular file of at most maxBytes
    // (readBoundedFile); else why not.
    BoundedRead readText(const std::string& fullPath, size_t maxBytes = kConfigFileMaxBytes) const;
    const std::string& resourceRoot() const { return root_; }

private:
    std::string root_;
    std::string writableDir_;
    std::vector<std::string> searchPaths_;
    Log* log_ = nullptr;
};

// Writes `relative` (a path of one or more names under the folder `folder`)
// the way FileSystem::writeBytes does. Empty on success, else why not.
std::string writeFileAtomically(const std::string& folder, const std::string& relative, const void* data, size_t size);
// Whether a file name is one of writeFileAtomically's temporary names
// (".<name>.part-<pid>-<n>"); its writer's process id goes to *pid.
bool isTemporaryFileName(const std::string& fileName, long* pid = nullptr);

}  // namespace bv
