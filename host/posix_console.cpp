// The run-time error message's characters to handle 1, unbuffered, on every
// host with POSIX calls (WASI's included).
#include <unistd.h>

#include <cerrno>

#include "host/host_process.h"

namespace tolve {

void HostWriteConsoleChar(char c) {
    while (write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace tolve
