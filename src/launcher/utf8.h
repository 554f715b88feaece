// UTF-8 checks for texts that come from outside: backend replies and system error texts.
#pragma once

#include <string>
#include <string_view>

namespace quarmo {

// Whether `bytes` is valid UTF-8 as a whole (no overlong forms, surrogates or values past
// U+10FFFF, no cut sequence at the end).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal invalid subsequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quarmo
