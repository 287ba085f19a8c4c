// A folder of the test's own: made with a unique name under the system's
// temporary folder and removed with everything in it when the object goes.
// Needs neither Qt nor the solver.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace ferlan::support {

class TTempDir {
public:
    // The folder's name starts with `prefix`; six characters make it unique.
    explicit TTempDir(const std::string& prefix = "ferlan-test") {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder from " + name);
        path_ = name;
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    // A test may have taken the rights away from a folder inside: they are
    // given back first, so that everything can go.
    ~TTempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The temporary files of saves left in `dir`: names made of one of
// `outputs` and six more characters ("NAME.XXXXXX").
inline std::vector<std::string> LeftTemporaryFiles(const std::filesystem::path& dir,
                                                   const std::vector<std::string>& outputs) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        for (const std::string& out : outputs)
            if (name.size() == out.size() + 7 && name.compare(0, out.size() + 1, out + ".") == 0) left.push_back(name);
    }
    return left;
}

}  // namespace ferlan::support
