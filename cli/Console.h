#pragma once
// Where vlptool speaks: results on one stream, errors on the other, each
// error one line starting "vlptool: ".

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
    void Error(std::string_view text) { err_ << "vlptool: " << text << '\n'; }
    void Warning(std::string_view text) { err_ << "vlptool: warning: " << text << '\n'; }

  private:
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace vlp::cli
