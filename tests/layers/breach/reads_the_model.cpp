// A toolkit source that reaches the PC model around the gates: the layer
// check must refuse it. Never compiled.
#include "../pc/pc.h"
