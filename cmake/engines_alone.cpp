// The engines linked on their own with the geometry library; see sources/CMakeLists.txt.
