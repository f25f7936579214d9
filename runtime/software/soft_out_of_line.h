// The rare roads of the operations (operands that are not normal numbers,
// results outside the normal range, far-apart addends), out of line: the
// common road stays short, and its values stay in registers.
//
// A function's structure result goes back through memory on many calling
// conventions (on WebAssembly every structure does, on x86-64 those larger
// than two words): the caller hands over the memory, and an inline caller
// that returns the result as it came hands over its own result's memory.
// That memory is then the result of the common road as well, which writes
// its fields there and reads them straight back, one operation after the
// other; where a read spans two writes (a sign and an exponent read as one
// word), the processor waits for both writes to reach memory. So a rare
// road leaves its result in a static object of its own (`result` below;
// the program has one thread), and the common road copies it from there
// only when it took that road.
#pragma once

namespace tolve::soft::detail {

template <auto Road>
struct OutOfLine;

template <typename Result, typename... Parameters, Result (*Road)(Parameters...)>
struct OutOfLine<Road> {
    static inline Result result{};

    [[gnu::cold, gnu::noinline]] static void Take(Parameters... arguments) { result = Road(arguments...); }

    // Road(arguments...), out of line.
    [[gnu::always_inline]] static Result Call(Parameters... arguments) {
        Take(arguments...);
        return result;
    }
};

}  // namespace tolve::soft::detail
