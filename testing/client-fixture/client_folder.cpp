/*
 * Builds a throwaway program folder for one client and removes it again with the object. The
 * constructor makes a uniquely named folder, links or copies the program and its library into it,
 * then adds sounds, settings and pages; ok() tells whether that worked. Write and Read take names
 * relative to that folder, while InstallElsewhere makes further folders that the destructor
 * removes too.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/client_fixture.h"
#include "testing/subprocess.h"

namespace fs = std::filesystem;

namespace kuv_test {
namespace {

// Hard links keep /proc/self/exe inside the folder without a copy; a copy
// where the file system does not allow one.
bool LinkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (!error) return true;
    // Reached only when the link failed; copy_file sets `error` anew, so a good copy clears the
    // link's failure.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return !error;
}

// A new folder under the build tree (the same file system as the programs).
std::string MakeFolder(const std::string& prefix) {
    const fs::path base = fs::path(ProgramFolder()).parent_path() / "client-test-folders";
    std::error_code error;
    fs::create_directories(base, error);
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so `pattern` then holds the real folder's
    // path.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

ClientFolder::ClientFolder(const std::string& program) : ClientFolder(program, ProgramFolder()) {}

ClientFolder::ClientFolder(const std::string& program, const std::string& fromFolder) {
    path_ = MakeFolder("client");
    if (path_.empty()) return;
    const fs::path from(fromFolder);
    ok_ = LinkOrCopy(from / program, fs::path(path_) / "KuvClient") &&
          LinkOrCopy(from / "libKuvCoop.so", fs::path(path_) / "libKuvCoop.so");
    std::error_code error;
    for (const char* file :
         {"calling.wav", "busy_tone.wav", "ring.wav", "hold.wav", "KuvClient.ini"}) {
        // Copied, not linked: a hard link shares its content with the source, so rewriting
        // KuvClient.ini here could change the source folder's file.
        if (fs::exists(from / file)) fs::copy_file(from / file, fs::path(path_) / file, error);
    }
    if (fs::exists(from / "HTML")) {
        fs::copy(from / "HTML", fs::path(path_) / "HTML", fs::copy_options::recursive, error);
    }
    ok_ = ok_ && !error;
}

ClientFolder::~ClientFolder() {
    std::error_code error;
    for (const std::string& other : others_) fs::remove_all(other, error);
    if (!path_.empty()) fs::remove_all(path_, error);
}

std::string ClientFolder::Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    WriteFile(file, text);
    return file;
}

std::string ClientFolder::Read(const std::string& name) const {
    return ReadFile(path_ + "/" + name);
}

std::string ClientFolder::InstallElsewhere(const std::string& program) {
    const std::string folder = MakeFolder("elsewhere");
    if (folder.empty()) return {};
    // Recorded before the program is put there, so the destructor removes the folder even when
    // LinkOrCopy fails.
    others_.push_back(folder);
    const fs::path to = fs::path(folder) / program;
    return LinkOrCopy(fs::path(ProgramFolder()) / program, to) ? to.string() : std::string();
}

}  // namespace kuv_test
