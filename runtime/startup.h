// Start-up: zeroed globals, the system's own handling of user breaks, device
// errors and division faults, and Input and Output on the standard handles.
#pragma once

#include <cstddef>
#include <span>

#include "runtime/standard_channels.h"

namespace tolve {

// `programData` is the program's own global data, zeroed with the rest;
// `channels` are the program's two channels, which start-up opens on the
// standard handles and the termination sequence closes. The handling of
// user breaks and division faults that it installs is in
// runtime/process_events.h.
void StartUp(std::span<std::byte> programData, const StandardChannels& channels);

}  // namespace tolve
