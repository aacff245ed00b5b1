#pragma once
// vlptool's standard output and standard error: each line reaches the
// stream in one system call together with the lines around it, never cut,
// so that the lines of several runs sharing a stream never mix.

#include <streambuf>
#include <string>

namespace vlp::cli {

class WholeLineBuffer : public std::streambuf {
  public:
    // stream: 1 for standard output, 2 for standard error.
    explicit WholeLineBuffer(int stream);
    ~WholeLineBuffer() override;
    WholeLineBuffer(const WholeLineBuffer&) = delete;
    WholeLineBuffer& operator=(const WholeLineBuffer&) = delete;

    // The error number of the first write that failed; 0 when none did.
    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    // Writes everything held, in one call where the system allows.
    int sync() override;

  private:
    // Writes the complete lines held once there are many of them.
    void WriteLinesWhenFull();
    void Write(std::size_t count);

    int stream_;
    std::string held_;
    int error_ = 0;
};

}  // namespace vlp::cli
