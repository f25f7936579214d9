#include "runtime/checks.h"

#include "runtime/error_location.h"
#include "runtime/termination.h"
#include "textio/io_result.h"

namespace tolve {

void IoCheck(CodeSite site) {
    if (IoResult != 0) {
        RunError(IoResult, LocationOf(site));
    }
}

void CheckFailed(uint16_t errorNumber, CodeSite site) { RunError(errorNumber, LocationOf(site)); }

}  // namespace tolve
