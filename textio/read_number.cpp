#include "base/run_errors.h"
#include "runtime/io_result.h"
#include "textio/number_input.h"

namespace tolve {

int32_t ReadInteger(TextChannel& channel) {
    char token[IntegerTokenLimit];
    const size_t length = ScanToken(channel, token, IntegerTokenLimit);
    if (length == 0) {
        return 0;
    }
    const ParsedInteger parsed = ParseInteger(token, length);
    if (!parsed.valid || parsed.taken != length) {
        IoResult = runerror::InvalidNumber;
        return 0;
    }
    return parsed.value;
}

Extended ReadReal(TextChannel& channel) {
    char token[RealTokenLimit];
    const size_t length = ScanToken(channel, token, RealTokenLimit);
    if (length == 0) {
        return PositiveZero;
    }
    const ParsedReal parsed = ParseReal(token, length);
    if (!parsed.valid || parsed.taken != length) {
        IoResult = runerror::InvalidNumber;
        return PositiveZero;
    }
    return parsed.value;
}

}  // namespace tolve
