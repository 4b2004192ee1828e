// The image library's function table, for the bitmap code of host_geom.
#pragma once
#include <string>

#include "imageio_api.h"

// The table, opened on the first call; null when the library cannot be used, with the
// reason, the same on every call, in *whyNot.
const BvnImageIoTable* ImageIoLibrary(std::string* whyNot);
