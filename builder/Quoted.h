#pragma once
// How messages quote the names and paths they mention.

#include <string>
#include <string_view>

namespace vlp {

inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace vlp
