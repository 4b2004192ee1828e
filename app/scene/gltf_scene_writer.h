// exportFile's glTF and GLB writer. The scene is the one handed to the library's exporters
// for the other formats (a root node whose children each hold meshes in world space, and
// its materials); it is written here because the library's glTF writer grows its buffer to
// the exact size at every mesh, copying everything written so far, so its time grew with
// the square of the number of nodes.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

struct aiScene;

// GLB when binary, else a .gltf file with its buffer in a .bin file beside it (named after
// it). Written under temporary names and renamed, so a failure leaves no file behind.
// Returns false with a reason in error when a file cannot be written.
bool WriteGltfScene(const aiScene& scene, const std::filesystem::path& path, bool binary, std::string& error);

// A GLB file of a JSON text and its binary buffer (none when empty), padded as the format
// asks. Written under a temporary name and renamed, as above.
bool WriteGlbFile(const std::filesystem::path& path, const std::string& json, const std::vector<unsigned char>& bin,
                  std::string& error);
