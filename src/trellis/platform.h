// The few services of the operating system whose calls differ from one system to another.
// Everything else the shell and the program ask of the system is the same POSIX call on every
// target. One implementation file per system, chosen by the build: platform_linux.cpp here; a
// macOS one (_NSGetExecutablePath, getprogname, the XSI strerror_r, pthread_setname_np of the
// calling thread) goes beside it.
#pragma once

#include <filesystem>
#include <string>

namespace trellis::platform {

// The real path of the running executable, symbolic links resolved. Throws trellis::Error
// when the system cannot tell it.
std::filesystem::path executable_path();

// The name the program was started under (its argv[0]), for the toolkit, which wants one.
char* program_name();

// The system's description of an error number in the process's locale (strerror_r: safe while
// other threads describe errors too). Not necessarily valid UTF-8.
std::string error_description(int error_number);

// Names the calling thread for the system's tools. Names longer than the system keeps are cut
// to what it keeps.
void name_this_thread(const std::string& name);

}  // namespace trellis::platform
