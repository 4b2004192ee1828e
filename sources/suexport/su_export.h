// The SketchUp exporter's pieces: the scene walk and its entries, the progress bar,
// the model settings (units, style, camera, saved version) and the materials.
#pragma once
#include <SketchUpAPI/sketchup.h>

#include <map>
#include <string>
#include <set>
#include <unordered_set>
#include <vector>

#include "engines/sketchup_scene.h"
#include "impexp.h"
#include "inode.h"
#include "maxapi.h"
#include "mesh.h"
#include "object.h"

class Mtl;

// One exportable node found by the walk: kind 0 mesh, 1 shape, 2 group.
struct SceneEntry {
  INode* node = nullptr;
  Object* object = nullptr;
  int kind = 0;
  SceneEntry* next = nullptr;
};

enum SceneEntryKind { kEntryMesh = 0, kEntryShape = 1, kEntryGroup = 2 };

// Walks the scene at construction and keeps the exportable nodes in the order found.
class SceneEnumProc : public ITreeEnumProc {
 public:
  SceneEnumProc(IScene* scene, bool selectedOnly);
  ~SceneEnumProc() override;
  SceneEnumProc(const SceneEnumProc&) = delete;
  SceneEnumProc& operator=(const SceneEnumProc&) = delete;
  int callback(INode* node) override;
  bool Holds(INode* node) const { return nodes_.count(node) != 0; }

  IScene* scene;
  bool selectedOnly;
  SceneEntry* head = nullptr;
  SceneEntry* tail = nullptr;
  int count = 0;
  int uniqueCount = 0;

 private:
  std::set<std::pair<Object*, Mtl*>> objects_;  // one definition each
  std::unordered_set<INode*> nodes_;
};

// The entries ordered so that every group comes before the nodes inside it.
std::vector<SceneEntry*> CollectSceneEntries(SceneEnumProc& enumProc);

// The host's progress bar, shown in whole percents.
class ExportProgress {
 public:
  explicit ExportProgress(Interface* ip) : ip_(ip) {}
  void start(const MCHAR* title);
  // Adds share / total percent; false when the user cancelled (the bar is ended then).
  bool update(float total, float share);
  void end();

 private:
  Interface* ip_;
  float accum_ = 0.0f;
  int percent_ = 0;
  bool running_ = false;
};

// Writes the scene as a SketchUp model file: 1 when written, 0 when the model could
// not be made, the user cancelled or saving failed.
int ExportToSketchUp(const MCHAR* name, SceneEnumProc& enumProc, const bvn::SuExportParams& options);

// Model settings (model_settings.cpp).
void SetModelUnits(SUModelRef model, float& unitFactor);
void AddModelStyle(SUModelRef model);
void SetModelCamera(SUModelRef model, float unitFactor);
// Rewrites a model file newer than the SketchUp 8 format in that format.
bool LowVer(const MSTR& file);
// Text handed to the SketchUp API.
std::string ToUtf8(const MCHAR* text);

// Materials (materials.cpp).
struct MatInfo {
  SUMaterialRef material = SU_INVALID;
  float uScale = 1.0f;
  float vScale = 1.0f;
};
using MaterialMap = std::map<Mtl*, MatInfo>;
Mtl* ResolveFaceMaterial(Mtl* mtl, int matID, bool isBack);
MatInfo GetMaterialInfo(Mtl* mtl, int matID, bool isBack, MaterialMap& matMap, int imageSize);
// Fills the front and back material inputs of one face of the geometry input.
void SetFaceMaterials(SUGeometryInputRef input, size_t faceIndex, Mesh& mesh, int face,
                      const std::vector<int>& vertMap, Mtl* mtl, MaterialMap& matMap, int imageSize);
