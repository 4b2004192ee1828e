// importFile's OBJ reader. It gives the scene the library's OBJ importer gave after joining
// identical vertices (a root node, a child node per object holding one mesh per material
// the object's faces show, vertices welded where position, UV and normal are the same,
// the materials of the file's material libraries), so the rest of the import path is the
// one every format takes. It is read here because the library's reader looks every object
// and material name up by walking all those read so far, so its time grew with the square
// of the number of objects (100,000 objects took about 47 s).
#pragma once
#include <filesystem>
#include <memory>
#include <string>

struct aiScene;

// The scene of the OBJ file at path, or nothing with the reason in error (naming the file
// and line) when the file cannot be read, holds something that is not valid OBJ or has no
// faces. Material libraries are looked up in the OBJ file's folder only: a library named
// by an absolute path or one leading out of the folder is looked for there by its file
// name. A missing library leaves its materials as bare names.
std::unique_ptr<aiScene> ReadObjScene(const std::filesystem::path& path, std::string& error);
