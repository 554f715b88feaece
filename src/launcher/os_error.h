// The text of an operating-system error: "<description> (os error <number>)".
#pragma once

#include <string>

namespace quarmo {

// strerror_r's description of `errnum` in the process's locale, made valid UTF-8, then
// " (os error ", the number and ")".
std::string describe_os_error(int errnum);

}  // namespace quarmo
