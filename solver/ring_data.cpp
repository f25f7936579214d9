#include "solver/ring_data.h"

namespace tolve {

RingData ring;

}  // namespace tolve
