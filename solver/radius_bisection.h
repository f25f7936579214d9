// The bisection for the central radius.
#pragma once

namespace tolve {

// Leaves in ring.centralRadius the radius at which the angles of all
// neighbouring pairs add up to 2 pi, after 79 halvings of the step.
void FindCentralRadius();

// The same search with every operation checked as it is made, on either
// arithmetic. FindCentralRadius gives the same results and ends the program
// at the same place with the same error.
void FindCentralRadiusChecked();

}  // namespace tolve
