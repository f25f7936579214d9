// tolve: the radius of the circle that a closed ring of touching circles surrounds.
#include "solver/program_flow.h"

int main() { tolve::RunProgram(); }
