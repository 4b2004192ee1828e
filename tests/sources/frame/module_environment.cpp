// The frame tests run with the module set up as the host sets it up on load.
#include "support/plugin_classes.h"
