/*
 * Mounts a size-capped tmpfs on a folder for one test, inside a mount namespace that the process
 * enters once and that every later ScratchMount shares. The constructor first gets that namespace,
 * plainly or through a user namespace when the plain unshare is refused, and only then mounts. Any
 * failure is kept as text in problem_, and Mounted() reads an empty problem_ as success. The
 * destructor detaches the mount only when construction succeeded, and RemountReadOnly acts on
 * whatever is mounted on the folder.
 */
#include "ScratchMount.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vlp::test {

namespace {

// Called right after a failing system call, while errno still holds its reason, e.g. "cannot mount
// a tmpfs on /x: Operation not permitted".
std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteProcFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    // The text is flushed before the check, so a failed write, and not only a failed open, makes
    // the result false.
    return static_cast<bool>(file);
}

// Without the right to mount here, a user namespace gives it: the process
// becomes root inside it, mapped to the user it was.
std::string EnterUserNamespace() {
    // The ids are read before unshare because the maps written below name the ids the process had
    // outside the new namespace.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Failed("cannot enter a user namespace");
    // setgroups must be denied before an unprivileged process may write gid_map. Each map line
    // maps id 0 inside to the caller's own id, for a range of one id.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "cannot map the user into its namespace";
    }
    return {};
}

// Once per process: a mount namespace of its own, whose mounts do not
// propagate back to the system's.
std::string EnterPrivateMountNamespace() {
    // The static makes the setup run once per process, and every later call, from any
    // ScratchMount, gets the same stored result.
    static const std::string problem = [] {
        if (unshare(CLONE_NEWNS) != 0) {
            if (std::string userProblem = EnterUserNamespace(); !userProblem.empty()) {
                return userProblem;
            }
        }
        // Making every mount private, recursively, keeps the tmpfs from propagating to a shared
        // mount tree outside the namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return Failed("cannot make the mounts private");
        }
        return std::string();
    }();
    return problem;
}

}  // namespace

ScratchMount::ScratchMount(std::string folder, std::size_t bytes) : folder_(std::move(folder)) {
    problem_ = EnterPrivateMountNamespace();
    if (!problem_.empty()) return;
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        problem_ = Failed("cannot mount a tmpfs on " + folder_);
    }
}

ScratchMount::~ScratchMount() {
    // MNT_DETACH removes the mount even while something under folder_ is still open, so a busy
    // file does not stop the teardown.
    if (Mounted()) umount2(folder_.c_str(), MNT_DETACH);
}

std::string ScratchMount::RemountReadOnly() {
    if (mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return Failed("cannot make " + folder_ + " read-only");
    }
    return {};
}

}  // namespace vlp::test
