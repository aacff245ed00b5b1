/*
 * Holds the one shared build state; a reset assigns a fresh default BuildState.
 */
#include "builder/BuildState.h"

namespace vlp {

BuildState state;

void ResetBuildState() { state = BuildState{}; }

}  // namespace vlp
