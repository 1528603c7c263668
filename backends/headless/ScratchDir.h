#pragma once
// A fresh, empty folder of one test's (or one run's) own, removed with
// everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bv/core/Error.h"

namespace bv {

class ScratchDir {
public:
    // Made under `base`, or under the system's temporary folder when empty;
    // its name is `name` followed by a dash and six random characters.
    explicit ScratchDir(const std::string& name = "bv-test", const std::filesystem::path& base = {}) {
        const std::filesystem::path under = base.empty() ? std::filesystem::temp_directory_path() : base;
        std::string tmpl = (under / (name + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) raiseError("cannot make a temporary directory under " + under.string());
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

}  // namespace bv
