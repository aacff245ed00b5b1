#pragma once
// The sentences that tell the user how a load ended: vlptool prints them as
// lines, the window shows them in its message boxes. Both take them from
// the same load report, so that they say the same thing.

#include <string>

#include "description/partitions.h"

namespace vlp {

// Why the load of description failed, naming the file: "\"FILE\": not
// well-formed XML at line 3, column 7: mismatched tag". Empty after a load
// that succeeded.
std::string LoadFailureSentence(const std::string& description, const LoadReport& report);

// Whether the loader showed a message of its own for this ending ("File
// partitions not found!", "File partitions not correct!"); the other
// failures end without a word from the loader.
bool LoaderShowsMessage(LoadReason reason);

// One warning of the report as a sentence naming the file: "\"FILE\": line
// 2: the attribute ...".
std::string LoadWarningSentence(const std::string& description, const std::string& warning);

}  // namespace vlp
