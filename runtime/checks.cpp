#include "runtime/checks.h"

#include "runtime/error_location.h"
#include "runtime/io_result.h"
#include "runtime/termination.h"

namespace tolve {

uint16_t IoResult;

void IoCheck(CodeSite site) {
    if (IoResult != 0) {
        RunError(IoResult, LocationOf(site));
    }
}

void CheckFailed(uint16_t errorNumber, CodeSite site) { RunError(errorNumber, LocationOf(site)); }

}  // namespace tolve
