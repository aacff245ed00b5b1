#pragma once
// Where vlptool speaks: results on one stream, errors on the other, each
// error one line starting "vlptool: ".

#include <cstddef>
#include <ostream>
#include <string_view>

namespace vlp::cli {

// Exit status of every command.
enum ExitStatus : int {
    kDone = 0,
    kRefused = 1,  // the work was refused or failed
    kUsageError = 2,
};

class Console {
  public:
    Console(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    std::ostream& Out() { return out_; }
    void Error(std::string_view text) { Line("vlptool: ", text); }
    void Warning(std::string_view text) { Line("vlptool: warning: ", text); }
    // "PATH already exists; add --force to replace it", for build and extract.
    void AlreadyExists(std::string_view path);

    // The longest line written to stderr, in bytes with its line feed.
    static constexpr std::size_t kLongestLine = 1000;

  private:
    // Values are quoted where a message is made; this makes sure that no
    // text (a parser's message, a system's reason) can still break the line.
    void Line(std::string_view prefix, std::string_view text);

    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace vlp::cli
