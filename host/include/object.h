// Objects in the host's pipeline: object states, channels, objects, modifiers and
// their contexts, world-space modifier objects, simple objects and exporters.
#pragma once
#include <string>
#include <vector>

#include "Geom/box3.h"
#include "channels.h"
#include "iparamb2.h"
#include "Geom/matrix3.h"

class INode;
class Mesh;
class ViewExp;
class HitRecord;
class IPoint2;
class ISubObjType;
class Quat;
class XFormModes;
class ExpInterface;


class Object;
class CreateMouseCallBack;
class Modifier;

// Moves points one by one: Object::Deform hands each point with its index to Map.
class Deformer {
 public:
  virtual ~Deformer() = default;
  virtual Point3 Map(int i, Point3 p) = 0;
  void ApplyToAll(int num, Point3* points) {
    for (int i = 0; i < num; ++i) points[i] = Map(i, points[i]);
  }
};

// What evaluating an object or node yields: the object and its transform.
class ObjectState {
 public:
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
  Object* obj = nullptr;
  Matrix3* tm = nullptr;
  Interval tmValid() const { return tmvalid; }
  Matrix3* GetTM() { return tm; }
  Interval tmvalid = FOREVER;
};

class Object : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  // Evaluates the object at a time; returns its state.
  virtual ObjectState Eval(TimeValue t) { return ObjectState(this); }
  virtual int CanConvertToType(Class_ID obtype) { return obtype == ClassID() ? 1 : 0; }
  // Returns this object when it already has the type, else a new object (the caller owns it).
  virtual Object* ConvertToType(TimeValue t, Class_ID obtype) { return obtype == ClassID() ? this : nullptr; }
  virtual BOOL IsSubClassOf(Class_ID classID) { return classID == ClassID(); }
  virtual Interval ObjectValidity(TimeValue t) { return FOREVER; }
  virtual Interval ChannelValidity(TimeValue t, int nchan) { return FOREVER; }
  virtual void SetChannelValidity(int nchan, Interval v) {}
  virtual void UpdateValidity(int nchan, Interval v) {}
  virtual void InvalidateChannels(ChannelMask channels) {}
  virtual BOOL IsShapeObject() { return FALSE; }
  virtual BOOL IsWorldSpaceObject() { return FALSE; }
  // Passes every point through the deformer (objects without points have nothing to move).
  virtual void Deform(Deformer* defProc, int useSel = 0) {}
  virtual Object* FindBaseObject() { return this; }
  virtual void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) {
    box.Init();
  }
  virtual void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) { box.Init(); }
  virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vp, Box3& box) { box.Init(); }
  // Copies the given channels of another object of the same type (used by the modifier stack).
  virtual Object* MakeShallowCopy(ChannelMask channels) { return nullptr; }
  virtual void ShallowCopy(Object* fromOb, ChannelMask channels) {}
  virtual void FreeChannels(ChannelMask channels) {}
  virtual void LockObject() { locked_ = true; }
  virtual void UnlockObject() { locked_ = false; }
  BOOL IsObjectLocked() const { return locked_; }
  virtual BOOL IsRenderable() { return TRUE; }
  virtual void InitNodeName(MSTR& s) { GetClassName(s); }
  // The number of vertices/faces the listener reports for the object (0 when not geometry).
  virtual int NumPoints() { return 0; }
  virtual Point3 GetPoint(int i) { return Point3(0, 0, 0); }
  // The callback that places and sizes a new object from mouse input (null: none).
  virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }

 private:
  bool locked_ = false;
};

class GeomObject : public Object {
 public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
};

class ShapeObject : public GeomObject {
 public:
  SClass_ID SuperClassID() override { return SHAPE_CLASS_ID; }
  BOOL IsShapeObject() override { return TRUE; }
  virtual int NumberOfCurves(TimeValue t) { return 0; }
  virtual BOOL CurveClosed(TimeValue t, int curve) { return FALSE; }
  virtual Point3 InterpCurve3D(TimeValue t, int curve, float param, int ptype = 0) { return Point3(0, 0, 0); }
  virtual Point3 TangentCurve3D(TimeValue t, int curve, float param, int ptype = 0) { return Point3(0, 0, 0); }
  virtual float LengthOfCurve(TimeValue t, int curve) { return 0.0f; }
  virtual int NumberOfPieces(TimeValue t, int curve) { return 0; }
};

class WSMObject : public Object {
 public:
  SClass_ID SuperClassID() override { return WSM_OBJECT_CLASS_ID; }
  BOOL IsWorldSpaceObject() override { return TRUE; }
  // The world-space modifier that binds another object to this one, held by node.
  virtual Modifier* CreateWSMMod(INode* node) { return nullptr; }
};

class CreateMouseCallBack;
class IParamArray;

// The box and matrix the host gives a modifier for the object it modifies.
class ModContext {
 public:
  ModContext() = default;
  ModContext(Matrix3* tm, Box3* box, class LocalModData* ld) : tm(tm), box(box), localData(ld) {}
  Matrix3* tm = nullptr;
  Box3* box = nullptr;
  class LocalModData* localData = nullptr;
};

class LocalModData {
 public:
  virtual ~LocalModData() = default;
  virtual LocalModData* Clone() = 0;
  virtual void* GetInterface(ULONG id) { return nullptr; }
};

class SubObjAxisCallback;

// Called for each context of a modifier by Modifier::EnumModContexts; FALSE stops.
class ModContextEnumProc {
 public:
  virtual ~ModContextEnumProc() = default;
  virtual BOOL proc(ModContext* mc) = 0;
};

class Modifier : public ReferenceTarget {
 public:
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  virtual Interval LocalValidity(TimeValue t) { return FOREVER; }
  virtual ChannelMask ChannelsUsed() { return OBJ_CHANNELS; }
  virtual ChannelMask ChannelsChanged() { return OBJ_CHANNELS; }
  virtual Class_ID InputType() { return defObjectClassID; }
  virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;
  virtual void NotifyInputChanged(const Interval& changeInt, PartID partID, RefMessage message,
                                  ModContext* mc) {}
  virtual BOOL DependOnTopology(ModContext& mc) { return FALSE; }
  // Every context of this modifier, in every modifier stack that holds it.
  virtual void EnumModContexts(ModContextEnumProc* proc);
  // The modifier's data kept per object it modifies, saved with the scene: SaveLocalData
  // writes one context's data, LoadLocalData makes a new one from the file (leaving *pld
  // null when there is nothing to keep).
  virtual IOResult SaveLocalData(ISave* isave, LocalModData* ld) { return IO_OK; }
  virtual IOResult LoadLocalData(ILoad* iload, LocalModData** pld) { return IO_OK; }
  virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {}
  virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {}
  virtual const MCHAR* GetObjectName(bool localized = true) const { return L""; }
  virtual CreateMouseCallBack* GetCreateMouseCallBack() = 0;
  BOOL IsEnabled() { return !TestAFlag(A_MOD_DISABLED); }

  // Sub-object editing: levels 1 .. NumSubObjTypes (0 is the modifier itself). The host
  // calls these while the modifier is the modify panel's current object.
  virtual int NumSubObjTypes() { return 0; }
  virtual ISubObjType* GetSubObjType(int i) { return nullptr; }
  virtual void ActivateSubobjSel(int level, XFormModes& modes) {}
  virtual void SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert = FALSE) {}
  virtual void ClearSelection(int selLevel) {}
  virtual void SelectAll(int selLevel) {}
  virtual void InvertSelection(int selLevel) {}
  // partm: the object's frame in world space; tmAxis: the frame val is expressed in.
  virtual void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) {}
  virtual void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE) {}
  virtual void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) {}
  virtual void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {}
  virtual void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {}
  // Viewport drawing and picking of the gizmo and sub-objects; HitTest answers whether
  // anything was hit and logs the hits in the viewport's sub-object hit list.
  virtual int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
                      ModContext* mc) { return 0; }
  virtual int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc) { return 0; }
  virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) {}
  void DisableMod() { SetAFlag(A_MOD_DISABLED); }
  void EnableMod() { ClearAFlag(A_MOD_DISABLED); }
};

class OSModifier : public Modifier {
 public:
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
};

class WSModifier : public Modifier {
 public:
  SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
};

// Exporter plug-ins.
class SceneExport {
 public:
  virtual ~SceneExport() = default;
  virtual int ExtCount() = 0;
  virtual const MCHAR* Ext(int n) = 0;
  virtual const MCHAR* LongDesc() = 0;
  virtual const MCHAR* ShortDesc() = 0;
  virtual const MCHAR* AuthorName() = 0;
  virtual const MCHAR* CopyrightMessage() = 0;
  virtual const MCHAR* OtherMessage1() { return L""; }
  virtual const MCHAR* OtherMessage2() { return L""; }
  virtual unsigned int Version() = 0;
  virtual void ShowAbout(HWND hWnd) {}
  virtual int DoExport(const MCHAR* name, ExpInterface* ei, Interface* i, BOOL suppressPrompts = FALSE,
                       DWORD options = 0) = 0;
  virtual BOOL SupportsOptions(int ext, DWORD options) { return FALSE; }
  virtual void DeleteThis() { delete this; }
};
#define SCENE_EXPORT_SELECTED (1 << 0)
#define IMPEXP_FAIL 0
#define IMPEXP_SUCCESS 1
#define IMPEXP_CANCEL 2

class ISubObjType {
 public:
  virtual ~ISubObjType() = default;
  virtual const MCHAR* GetName() = 0;
};

// A level with a fixed name and an icon number (the headless host shows no icons).
class GenSubObjType : public ISubObjType {
 public:
  GenSubObjType(const MCHAR* name, const MCHAR* imageFile, int imageIndex)
      : name_(name ? name : L""), image_(imageFile ? imageFile : L""), index_(imageIndex) {}
  GenSubObjType(int nameID, const MCHAR* imageFile, int imageIndex) : GenSubObjType(L"", imageFile, imageIndex) {}
  const MCHAR* GetName() override { return name_.c_str(); }
  void SetName(const MCHAR* name) { name_ = name ? name : L""; }
  int GetImageIndex() const { return index_; }

 private:
  std::wstring name_;
  std::wstring image_;
  int index_;
};
