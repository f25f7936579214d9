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

void RangeCheck(int32_t value, RangeBounds bounds, CodeSite site) {
    if (value < bounds.minimum || value > bounds.maximum) {
        RunError(201, LocationOf(site));
    }
}

void OverflowCheck(bool overflowed, CodeSite site) {
    if (overflowed) {
        RunError(215, LocationOf(site));
    }
}

}  // namespace tolve
