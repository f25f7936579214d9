#include "runtime/register_path.h"

namespace tolve {

void RedoChecked(uint8_t unmasked, void (*redo)()) {
    ClearExceptionFlags();
    redo();
    // Not reached: the checked operations raise what the unchecked ones raised.
    FloatingPointFault(unmasked, CodeSite::current());
}

}  // namespace tolve
