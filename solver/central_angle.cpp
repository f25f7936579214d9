#include "solver/central_angle.h"

namespace tolve {

Extended ArcCos(Extended x) { return ArcCos<Extended>(x); }

Extended CentralAngle(Extended a, Extended b, Extended c) { return CentralAngle<Extended>(a, b, c); }

}  // namespace tolve
