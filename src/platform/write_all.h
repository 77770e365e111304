// Writing a whole buffer to a descriptor, as both programs hand over their output.
#pragma once

#include <string_view>

// All of `data` on `fd`, through interrupted and short writes, waiting while a descriptor left
// non-blocking by whoever started the process is full; false, with errno, when a write fails
// (EIO for a write that takes nothing).
bool writeAll(int fd, std::string_view data);
