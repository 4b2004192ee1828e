// Where the host finds its image library, libhost_imageio.so. By default it lies beside
// libhost_geom.so and is opened on the first image file read, write or filtered resize.
#pragma once
// Only the stand-in host and its applications see this header; plug-in code builds against
// the SDK's own headers (its helpers beyond the SDK live in sources/util).
#ifdef BVN_PLUGIN_SOURCE
#error "a header of the stand-in host only, not part of the SDK"
#endif
#include <string>

// Points the host at another image library file. Takes effect only before the first
// image call of the process; returns false, changing nothing, once the library was sought.
bool HostSetImageLibraryPath(const std::string& path);
