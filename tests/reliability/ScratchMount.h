#pragma once
// A small file system of its own for one test: a tmpfs of a given size
// mounted on a folder, to make a disk that fills up or one that is
// read-only. Root ignores permission bits but not these.
//
// The mount lives in a mount namespace private to the test process (and the
// children it starts), so nothing outside ever sees it. Mounting needs root
// or an unprivileged user namespace; Problem() says why it was not possible,
// and the test skips.

#include <cstddef>
#include <string>

namespace vlp::test {

class ScratchMount {
public:
    ScratchMount(std::string folder, std::size_t bytes);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // Makes the mounted file system read-only, keeping what it holds.
    // Returns why it could not, or empty text.
    std::string RemountReadOnly();

private:
    std::string folder_;
    std::string problem_;
};

}  // namespace vlp::test
