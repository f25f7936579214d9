// What the WebAssembly module gives its host beside `_start`: the ring as
// the program read it and the central radius it found, as doubles, read
// from the program's own state once the program has ended (`_start`
// returned, or its exit unwound it), so that a host can show the ring
// without reading tolve.in again. They read the state and change nothing:
// what the program writes, prints and returns is the same whether they are
// called or not. Built into the module only; the native programs have no
// use for them.
//
// After a normal end the size is N, from 0 to 100, and the radii and the
// central radius are the values the program computed with. After a
// run-time error they are whatever the program had stored by then: the
// size is 0 until it has read one, and may lie outside 1 to 100 after a
// range check error.
#include <cstdint>
#include <iterator>
#include <limits>

#include "base/extended_to_double.h"
#include "solver/ring_data.h"

// N, as the program stored it.
extern "C" __attribute__((export_name("tolve_ring_size"))) int32_t TolveRingSize() { return tolve::ring.ringSize; }

// The radius of ring circle `index`, 1 to N; NaN for any other index.
extern "C" __attribute__((export_name("tolve_ring_radius"))) double TolveRingRadius(int32_t index) {
    constexpr int32_t lastStored = static_cast<int32_t>(std::size(tolve::ring.radii)) - 1;
    if (index < 1 || index > tolve::ring.ringSize || index > lastStored) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return tolve::ToDouble(tolve::ring.radii[index]);
}

// The central radius, the value whose two-decimal text is tolve.out.
extern "C" __attribute__((export_name("tolve_central_radius"))) double TolveCentralRadius() {
    return tolve::ToDouble(tolve::ring.centralRadius);
}
