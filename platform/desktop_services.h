// The parts of the process and system services that tests reach directly.
#pragma once

#include <string>

namespace qor::platform {

// Three numbers as two-digit binary-coded decimal bytes: 10.9.5 is 0x100905.
long pack_version(long major, long minor, long patch);
// The leading "major.minor.patch" of a version text (missing parts are 0).
void parse_version(const std::string &text, long &major, long &minor, long &patch);
// A locale value as a language tag: "de_DE.UTF-8" is "de-DE".
std::string language_tag(const char *value);
// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that names a language.
std::string preferred_language();
// The code's display name in the user's language; empty when unknown.
std::string language_name(const std::string &code);
// Starts the relaunch tool with the program's path and the process id, no
// shell involved: 0, or -1 when the tool is missing or cannot be started.
long relaunch(const std::string &program, const std::string &tool, long pid);
// The relaunch tool beside the running program.
std::string relaunch_tool_path();

}  // namespace qor::platform
