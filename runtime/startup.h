// Start-up: zeroed globals, the system's own handling of user breaks, device
// errors and division faults, and Input and Output on the standard handles.
#pragma once

#include <cstddef>
#include <span>

#include "runtime/standard_channels.h"

namespace tolve {

// `programData` is the program's own global data, zeroed with the rest;
// `channels` are the program's two channels, which start-up opens on the
// standard handles and the termination sequence closes.
void StartUp(std::span<std::byte> programData, const StandardChannels& channels);

// Installs the program's handling of user breaks and division faults (a
// part of StartUp, for tests that need it alone).
void InstallProcessHandling();

}  // namespace tolve
