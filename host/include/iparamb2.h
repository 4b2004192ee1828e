// Parameter blocks: descriptors built from the SDK's tagged argument lists,
// blocks holding the values per instance, accessors and validators, and the
// class descriptors that own them.
#pragma once
#include <cstdarg>
#include <vector>

#include "Geom/point3.h"
#include "ref.h"

class INode;
class PBBitmap;
class IParamBlock2;
class IParamMap2;
class ParamMap2UserDlgProc;
class ClassDesc2;
class Interface;
typedef Interface IObjParam;

typedef short BlockID;
typedef short ParamID;
typedef short MapID;
typedef int StringResID;
typedef unsigned int ParamType2;

// Parameter types.
enum : unsigned int {
  TYPE_FLOAT = 0,
  TYPE_INT = 1,
  TYPE_RGBA = 2,
  TYPE_POINT3 = 3,
  TYPE_BOOL = 4,
  TYPE_ANGLE = 5,
  TYPE_PCNT_FRAC = 6,
  TYPE_WORLD = 7,
  TYPE_STRING = 8,
  TYPE_FILENAME = 9,
  TYPE_TIMEVALUE = 12,
  TYPE_RADIOBTN_INDEX = 13,
  TYPE_MTL = 14,
  TYPE_TEXMAP = 15,
  TYPE_BITMAP = 16,
  TYPE_INODE = 17,
  TYPE_REFTARG = 18,
  TYPE_INDEX = 19,
  TYPE_MATRIX3 = 20,
  TYPE_VOID = 46,
  TYPE_INTERVAL = 47,
  TYPE_ENUM = 45,
  TYPE_TSTR = 57,
  TYPE_FPVALUE = 63,
  TYPE_VALUE = 64,
};

// Control types for p_ui.
enum ControlType2 {
  TYPE_SPINNER = 0,
  TYPE_RADIO = 1,
  TYPE_SINGLECHEKBOX = 2,
  TYPE_MULTILIST,
  TYPE_PICKNODEBUTTON = 7,
  TYPE_BITMAPBUTTON = 10,
  TYPE_CHECKBUTTON = 6,
  TYPE_COLORSWATCH = 4,
};

// Tags of the descriptor argument list (values far from any parameter id).
enum ParamTags {
  p_end = -1073740800,
  p_default = -1073741824,
  p_range = -1073741822,
  p_ui = -1073741821,
  p_prompt = -1073741809,
  p_sclassID = -1073741812,
  p_classID = -1073741813,
  p_accessor = -1073741819,
  p_validator = -1073741820,
  p_tooltip = -1073741802,
  p_ms_default = -1073741823,
  p_dim = -1073741814,
  p_enable_ctrls = -1073741810,  // count, then the ids of the parameters whose controls follow this check box
};

// Block flags.
#define P_AUTO_CONSTRUCT 0x2
#define P_AUTO_UI 0x4
#define P_USE_PARAMS 0x8
#define P_HASCATEGORY 0x80
#define P_CLASS_PARAMS 0x1
#define P_VERSION 0x200
#define P_MULTIMAP 0x20

// Parameter flags.
#define P_ANIMATABLE 0x00000001
#define P_TRANSIENT 0x00000002
#define P_NO_INIT 0x00000004
#define P_COMPUTED_NAME 0x00000008
#define P_INVISIBLE 0x00000010
#define P_RESET_DEFAULT 0x00000020
#define P_SUBANIM 0x00000040
#define P_TV_SHOW_ALL 0x00000080
#define P_NO_REF 0x00000100
#define P_OWNERS_REF 0x00000200
#define P_CAN_CONVERT 0x00000400
#define P_SUBTEX 0x00000800
#define P_VARIABLE_SIZE 0x00001000
#define P_NO_AUTO_LABELS 0x00002000
#define P_SHORT_LABELS 0x00004000
#define P_READ_ONLY 0x00008000

// A parameter value as accessors and validators see it.
struct PB2Value {
  float f = 0.0f;
  int i = 0;
  // A point value is handed to accessors through p, which the block points at its own
  // copy (point) for the length of the call.
  Point3* p = nullptr;
  Point3 point;
  PBBitmap* bm = nullptr;
  ReferenceTarget* r = nullptr;  // nodes, materials, maps and other targets
};

class PBAccessor {
 public:
  virtual ~PBAccessor() = default;
  virtual void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t,
                   Interval& valid) {}
  virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) {}
};

class PBValidator {
 public:
  virtual ~PBValidator() = default;
  virtual BOOL Validate(PB2Value& v) = 0;
  virtual BOOL Validate(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex) {
    return Validate(v);
  }
  virtual void DeleteThis() {}
};

// One row of a descriptor.
struct ParamDef {
  ParamID ID = -1;
  const MCHAR* int_name = nullptr;
  ParamType2 type = TYPE_FLOAT;
  int flags = 0;
  StringResID local_name = 0;
  PB2Value def;
  bool hasDefault = false;
  bool hasRange = false;
  PB2Value range_low, range_high;
  int ctrl_type = 0;             // ControlType2, 0 when the parameter has no control
  int edit_type = 0;             // EditSpinnerType of a spinner
  std::vector<int> ctrl_IDs;     // edit+spinner, radio buttons, check box, pick button ...
  float scale = 0.0f;            // spinner step
  StringResID prompt = 0;
  SClass_ID sclassID = 0;
  Class_ID classID;
  PBAccessor* accessor = nullptr;
  PBValidator* validator = nullptr;
  std::vector<ParamID> enable_ctrls;  // controls enabled while this value is non-zero
};

class ParamBlockDesc2 {
 public:
  // id, internal name, localised name id, class descriptor, flags, then the
  // flag-dependent items and the parameter rows, closed by p_end.
  ParamBlockDesc2(BlockID id, const MCHAR* int_name, StringResID local_name, ClassDesc2* cd,
                  int flags, ...);
  ~ParamBlockDesc2();

  int Count() const { return static_cast<int>(paramdefs.size()); }
  int IDtoIndex(ParamID id) const;
  ParamID IndextoID(int i) const { return i >= 0 && i < Count() ? paramdefs[i].ID : -1; }
  const ParamDef* GetParamDef(ParamID id) const;
  ParamDef& GetParamDefByIndex(int i) { return paramdefs[static_cast<size_t>(i)]; }
  int NameToIndex(const MCHAR* name) const;  // case-insensitive, as scripts see it

  BlockID ID = 0;
  const MCHAR* int_name = nullptr;
  StringResID local_name = 0;
  ClassDesc2* cd = nullptr;
  int flags = 0;
  int ref_no = -1;
  int dlg_template = 0;
  StringResID title = 0;
  int flag_mask = 0;
  int rollup_flags = 0;
  ParamMap2UserDlgProc* dlgProc = nullptr;
  std::vector<ParamDef> paramdefs;

 private:
  void ParseRow(ParamID id, va_list& ap);
};

// The values of one instance.
class IParamBlock2 : public ReferenceTarget {
 public:
  IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
  ~IParamBlock2() override;

  Class_ID ClassID() override { return Class_ID(0x82, 0); }
  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
  int NumRefs() override { return static_cast<int>(values_.size()); }
  ReferenceTarget* GetReference(int i) override;
  void SetReference(int i, ReferenceTarget* r) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

  ParamBlockDesc2* GetDesc() { return desc_; }
  BlockID ID() { return desc_->ID; }
  ReferenceMaker* GetOwner() { return owner_; }
  void SetOwner(ReferenceMaker* owner) { owner_ = owner; }
  int NumParams() { return desc_->Count(); }
  ParamID IndextoID(int i) { return desc_->IndextoID(i); }
  int IDtoIndex(ParamID id) { return desc_->IDtoIndex(id); }
  ParamType2 GetParameterType(ParamID id);

  // Setters clamp into the range, consult the validator for nodes and call the accessor.
  BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, PBBitmap* v, int tabIndex = 0);

  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, INode*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, PBBitmap*& v, Interval& ivalid, int tabIndex = 0);

  float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
  int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
  PBBitmap* GetBitmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

  // Restores the defaults of the parameters flagged P_RESET_DEFAULT (all, when resetting a block).
  void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
  void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

  // The values as the host keeps them in a scene file, by parameter id and type; node
  // parameters are references, saved by the host with the others. Load sets the values as
  // they were, without accessors, validators or notifications, and passes over ids and
  // types the descriptor no longer has.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  IParamMap2* GetMap(MapID map_id = 0) { return map_id == 0 ? map_ : nullptr; }
  void SetMap(IParamMap2* m, MapID map_id = 0) { if (map_id == 0) map_ = m; }

 private:
  ParamDef* Def(ParamID id);
  ParamBlockDesc2* desc_;
  ReferenceMaker* owner_;
  std::vector<PB2Value> values_;
  IParamMap2* map_ = nullptr;
};

// The class descriptor: identity of a plug-in class, its factory and its blocks.
class ClassDesc {
 public:
  virtual ~ClassDesc() = default;
  virtual int IsPublic() = 0;
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual const MCHAR* ClassName() = 0;
  virtual const MCHAR* NonLocalizedClassName() { return ClassName(); }
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const MCHAR* Category() = 0;
  virtual const MCHAR* InternalName() { return nullptr; }
  virtual HINSTANCE HInstance() { return nullptr; }
  virtual BOOL OkToCreate(Interface* i) { return TRUE; }
  virtual int NumActionTables() { return 0; }
};

class ClassDesc2 : public ClassDesc {
 public:
  ~ClassDesc2() override;
  // Creates the auto-constructed blocks of an instance at their reference indices.
  void MakeAutoParamBlocks(ReferenceMaker* owner);
  // Opens and closes the automatic rollouts of the blocks of an object being edited.
  void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
  void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
  void ResetClassParams(BOOL fileReset = FALSE) {}

  int NumParamBlockDescs() { return static_cast<int>(pbDescs_.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) {
    return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[static_cast<size_t>(i)] : nullptr;
  }
  ParamBlockDesc2* GetParamBlockDescByID(BlockID id);
  void AddParamBlockDesc(ParamBlockDesc2* pbd) { pbDescs_.push_back(pbd); }
  void RemoveParamBlockDesc(ParamBlockDesc2* pbd);
  IParamMap2* GetParamMap(ParamBlockDesc2* pbd, MapID id = 0);

 private:
  std::vector<ParamBlockDesc2*> pbDescs_;
  std::vector<std::pair<ReferenceMaker*, IParamMap2*>> openMaps_;
};

