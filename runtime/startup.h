// Start-up: zeroed globals, the system's own handling of user breaks, device
// errors and division faults, and Input and Output on the standard handles.
#pragma once

#include <cstddef>
#include <span>

namespace tolve {

// `programData` is the program's own global data, zeroed with the rest.
void StartUp(std::span<std::byte> programData);

}  // namespace tolve
