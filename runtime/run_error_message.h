// "Runtime error NNN at SSSS:OOOO." and CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/error_location.h"

namespace tolve {

constexpr size_t RunErrorMessageLength = 33;

// Fills `text` with the message for the low 8 bits of `exitCode`.
void FormatRunErrorMessage(uint16_t exitCode, ErrorLocation location, char (&text)[RunErrorMessageLength]);

// Writes the message to the standard output, one character at a time.
void WriteRunErrorMessage(uint16_t exitCode, ErrorLocation location);

}  // namespace tolve
