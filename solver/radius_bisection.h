// The bisection for the central radius.
#pragma once

namespace tolve {

// Leaves in ring.centralRadius the radius at which the angles of all
// neighbouring pairs add up to 2 pi, after 79 halvings of the step.
void FindCentralRadius();

}  // namespace tolve
