// The scene side of the listener: registers scene functions, node properties,
// the library's classes and published interfaces with the script runtime.
#pragma once
#include <string>

class Mtl;
class StdMat2;
class Value;

// Call once the plug-in module is loaded (its classes are listed from its descriptors).
void InstallSceneFunctions();
// sliderTime, units, group/ungroup.
void InstallSceneSettings();
// standardMaterial, color.
void InstallMaterials();
// bitmap, openBitmap, save; relative output paths go under the output folder.
void InstallBitmaps();
// mouseCreate: objects dragged out with scripted mouse input (creation_functions.cpp).
void InstallCreationFunctions();
// mesh vertices: faces: (mesh_creation.cpp).
void InstallMeshCreation();
// subObjectLevel, setSubObjectSelection, getSubObjectCenter, move, rotate
// (subobject_functions.cpp).
void InstallSubObjectFunctions();
// modPanel.setCurrentObject: a modifier on a scene node opens in the host's modify panel
// (its sub-object levels become available); anything else closes the panel.
void OpenInModifyPanel(Value* v);
// importFile and exportFile; relative output paths go under the output folder.
void InstallMeshIO();
// bindSpaceWarp and unbindSpaceWarp (spacewarp_functions.cpp).
void InstallSpaceWarpFunctions();
// render outputFile: (render_functions.cpp); relative output paths go under the output folder.
void InstallRenderFunctions();
// instance, copy and skp2glb (scene_export.cpp); exportFile through a library exporter.
void InstallSceneExport();
bool IsLibraryExport(Value** arg_list, int count);
// bitmapTexture and doubleSidedMaterial (material_maps.cpp), and standardMaterial's
// opacity: and diffuseMap: keywords.
void InstallMaterialMaps();
void ApplyStandardMaterialKeywords(StdMat2* m, Value** arg_list, int count);
Value* LibraryExport(Value** arg_list, int count);

// What scripts written for the host reach for beyond creating things: positional
// flags of the file functions, scene collections, modifiers by name, modPanel,
// classes as values, property queries, stack collapsing, keyboard, polyop/meshop
// basics (script_scene.cpp). Call after the other installs: it wraps their
// functions. showProperties writes to out.
class CharStream;
void InstallScriptScene(CharStream* out);

// A node's material as a script value (undefined for none), and back (undefined gives null).
Value* MaterialToScript(Mtl* m);
Mtl* MaterialFromScript(Value* v);
// close works on bitmaps as well as splines.
bool IsScriptBitmap(Value* v);
Value* CloseScriptBitmap(Value** arg_list, int count);
// saveMaxFile, loadMaxFile, holdMaxFile, fetchMaxFile, resetMaxFile, maxFilePath and
// maxFileName (scene_files.cpp); relative names to save go under the output folder.
void InstallSceneFiles();
// Opens a scene file named on the command line; false with the reason when it cannot.
bool OpenSceneFileAtStart(const std::string& path, std::string& error);
