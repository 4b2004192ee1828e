// Where the host finds its image library, libhost_imageio.so. By default it lies beside
// libhost_geom.so and is opened on the first image file read, write or filtered resize.
#pragma once
#include <string>

// Points the host at another image library file. Takes effect only before the first
// image call of the process; returns false, changing nothing, once the library was sought.
bool HostSetImageLibraryPath(const std::string& path);
