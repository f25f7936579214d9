// The table of file services the channels use: the host's own, or one a
// test has put in its place.
#include "host/host_files.h"

namespace tolve {

namespace {

const FileServices* current = &HostFileServices;

}  // namespace

const FileServices& Files() { return *current; }

void UseFileServices(const FileServices* services) {
    current = services != nullptr ? services : &HostFileServices;
}

}  // namespace tolve
