#pragma once
// vlptool's command line: parses the arguments and runs one command.

#include <optional>
#include <ostream>
#include <string>

#include "WholeLines.h"

namespace vlp::cli {

// Runs vlptool with the arguments of main. sourceDateEpoch is the value of
// the SOURCE_DATE_EPOCH environment variable, when it is set. Returns the
// exit status: 0 done, 1 refused or failed, 2 usage error.
int RunVlptool(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const std::optional<std::string>& sourceDateEpoch);

// Makes sure that everything written to standard output reached it: a full
// disk or a closed pipe must not pass for success. Returns the status to
// exit with: the given one, or 1 (after saying why on err) when the output
// was lost.
int FinishStandardOutput(int status, WholeLineBuffer& out, std::ostream& err);

// The whole program, for each platform's main(): arguments in UTF-8.
int VlptoolMain(int argc, const char* const* argv);

}  // namespace vlp::cli
