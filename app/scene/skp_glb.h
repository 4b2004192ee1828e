// A written SketchUp model file as GLB, for looking at in any glTF viewer: component
// definitions become meshes shared by their instances' nodes, groups parent nodes.
#pragma once
#include <string>

// Returns false with a reason in error when the model cannot be read or the GLB written.
bool ConvertSkpToGlb(const std::string& skpPath, const std::string& glbPath, std::string& error);
