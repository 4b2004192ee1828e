// Placeholders for records of classes this host cannot make (a plug-in that is not loaded):
// they hold the record's references and chunks so that saving writes them back unchanged,
// and they take their place in the scene as inert objects and pass-through modifiers.
#include "imtl.h"
#include "mtl.h"
#include "scenefile_internal.h"

namespace scenefile {

namespace {

template <class Base>
class Missing : public Base, public MissingHolder {
 public:
  Missing(const MissingRecord& r, int numRefs) {
    record = r;
    refs.assign(static_cast<size_t>(numRefs), nullptr);
  }
  ~Missing() override { this->DeleteAllRefs(); }
  Class_ID ClassID() override { return record.cid; }
  SClass_ID SuperClassID() override { return record.sclass; }
  void GetClassName(MSTR& s, bool) const override { s = L"Missing"; }
  int NumRefs() override { return static_cast<int>(refs.size()); }
  ReferenceTarget* GetReference(int i) override {
    return i >= 0 && i < NumRefs() ? refs[static_cast<size_t>(i)] : nullptr;
  }
  void SetReference(int i, ReferenceTarget* r) override {
    if (i >= 0 && i < NumRefs()) refs[static_cast<size_t>(i)] = r;
  }
  RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
};

class MissingTarget : public Missing<ReferenceTarget> {
 public:
  using Missing<ReferenceTarget>::Missing;
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new MissingTarget(record, 0);
    BaseClone(this, copy, remap);
    return copy;
  }
};

// A placeholder object shows nothing and converts to nothing.
class MissingObject : public Missing<Object> {
 public:
  using Missing<Object>::Missing;
  BOOL IsWorldSpaceObject() override { return record.sclass == WSM_OBJECT_CLASS_ID; }
  BOOL IsShapeObject() override { return record.sclass == SHAPE_CLASS_ID; }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new MissingObject(record, 0);
    BaseClone(this, copy, remap);
    return copy;
  }
};

// A placeholder modifier passes its input through and keeps each context's data as it came.
class MissingLocalData : public LocalModData {
 public:
  std::vector<uint8_t> bytes;  // the chunks, as a chunk stream
  LocalModData* Clone() override {
    auto* copy = new MissingLocalData();
    copy->bytes = bytes;
    return copy;
  }
};

class MissingModifier : public Missing<Modifier> {
 public:
  CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }  // never made by mouse
  using Missing<Modifier>::Missing;
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  IOResult SaveLocalData(ISave* isave, LocalModData* ld) override {
    auto* mine = dynamic_cast<MissingLocalData*>(ld);
    if (!mine || mine->bytes.empty()) return IO_OK;
    MemoryLoad in(mine->bytes);
    if (in.OpenChunk() != IO_OK) return IO_ERROR;
    return CopyChunks(&in, isave);
  }
  IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override {
    MemorySave out;
    out.BeginChunk(0);
    IOResult r = CopyChunks(iload, &out);
    out.EndChunk();
    if (r != IO_OK || !out.Ok()) return IO_ERROR;
    auto* ld = new MissingLocalData();
    ld->bytes = out.TakeBytes();
    *pld = ld;
    return IO_OK;
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new MissingModifier(record, 0);
    BaseClone(this, copy, remap);
    return copy;
  }
};

// A placeholder material shows the default grey.
class MissingMtl : public Missing<Mtl> {
 public:
  using Missing<Mtl>::Missing;
  Color GetDiffuse(int, BOOL) override { return Color(0.5f, 0.5f, 0.5f); }
  void SetDiffuse(Color, TimeValue) override {}
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new MissingMtl(record, 0);
    BaseClone(this, copy, remap);
    return copy;
  }
};

// A placeholder map draws mid grey, as a map without its image does.
class MissingTexmap : public Missing<Texmap> {
 public:
  using Missing<Texmap>::Missing;
  void RenderBitmap(TimeValue, Bitmap* bm, float, BOOL) override {
    if (bm) bm->Fill(BMM_Color_64(0x8000, 0x8000, 0x8000, 0xFFFF));
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new MissingTexmap(record, 0);
    BaseClone(this, copy, remap);
    return copy;
  }
};

bool IsObjectClass(SClass_ID s) {
  return s == GEOMOBJECT_CLASS_ID || s == SHAPE_CLASS_ID || s == WSM_OBJECT_CLASS_ID || s == HELPER_CLASS_ID ||
         s == CAMERA_CLASS_ID || s == LIGHT_CLASS_ID;
}

}  // namespace

ReferenceTarget* MakeMissing(const MissingRecord& record, int numRefs) {
  if (IsObjectClass(record.sclass)) return new MissingObject(record, numRefs);
  if (record.sclass == OSM_CLASS_ID || record.sclass == WSM_CLASS_ID) return new MissingModifier(record, numRefs);
  if (record.sclass == MATERIAL_CLASS_ID) return new MissingMtl(record, numRefs);
  if (record.sclass == TEXMAP_CLASS_ID) return new MissingTexmap(record, numRefs);
  return new MissingTarget(record, numRefs);
}

MissingHolder* AsMissing(ReferenceTarget* t) { return dynamic_cast<MissingHolder*>(t); }

}  // namespace scenefile
