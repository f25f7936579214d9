// The program from start to exit.
#pragma once

namespace tolve {

// Reads the ring from "tolve.in", writes the central radius to "tolve.out"
// and ends the process: with Halt(0), or with a run-time error.
[[noreturn]] void RunProgram();

}  // namespace tolve
