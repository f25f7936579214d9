// A place in the program's source, passed down to the checks and to every
// floating-point operation so that a failure can name where it happened.
#pragma once

#include <source_location>

namespace tolve {

using CodeSite = std::source_location;

}  // namespace tolve
