// Stand-ins for desktop services that this platform does not provide.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qor::platform {

// --- Relocatable handles (a memory manager with master pointers) ---------
// A handle is the address of a master pointer; the data it points at may move
// when the handle is resized, the handle itself never does.
char **handle_new(std::size_t size);
void handle_dispose(char **h);
std::size_t handle_size(char **h);
// Sets the size; false when the memory could not be had (the handle is unchanged).
bool handle_set_size(char **h, std::size_t size);
void handle_lock(char **h);
void handle_unlock(char **h);
// The state byte: 0x80 while locked.
unsigned char handle_state(char **h);
// 0 after a successful operation, else a negative error number.
int handle_last_error();

// --- The process -----------------------------------------------------------
// The command-line arguments the process was started with, program name first.
const std::vector<std::string> &command_line();
// The absolute path of the running executable.
std::string executable_path();

// --- Standard folders --------------------------------------------------------
// The user's folder for application support data (no trailing separator).
std::string application_support_folder();

}  // namespace qor::platform
