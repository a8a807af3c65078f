// Built only by the test Layers.ABackwardsIncludeFailsToBuild: the util layer
// reaching up into the scan layer must not compile.
#include "scan/scan_engine.h"
