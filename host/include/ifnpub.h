// Function publishing: interface descriptors built from tagged lists, values passed
// to published functions, static (core) and mixin interfaces, and the dispatcher.
#pragma once
#include <string>
#include <vector>

#include "containers/Array.h"
#include "iparamb2.h"

typedef short FunctionID;
typedef short PropertyID;
typedef int FPStatus;
#define FPS_FAIL 0
#define FPS_OK 1
#define FPS_NO_SUCH_FUNCTION (-1)
#define FP_NO_FUNCTION ((FunctionID)-1)

// Interface flags.
#define FP_ACTIONS 0x0001
#define FP_MIXIN 0x0002
#define FP_CORE 0x0004
#define FP_STATIC_METHODS 0x0008

// Tag opening the properties section of a descriptor list.
enum FPTags { properties = -1073740799, enums, f_end_unused };

// A value passed to or returned from a published function.
struct FPValue {
  ParamType2 type = TYPE_VOID;
  int i = 0;
  float f = 0.0f;
  bool b = false;
  std::wstring s;
  INode* n = nullptr;
  Point3 p;

  FPValue() = default;
  // A value of the given type from the one argument that follows: an int for TYPE_INT and
  // TYPE_BOOL, a double for the float types, an INode* for TYPE_INODE, a const MCHAR*
  // for TYPE_STRING and TYPE_TSTR.
  FPValue(int paramType, ...);
  void Load(int paramType, ...);
  static FPValue Int(int v) { FPValue x; x.type = TYPE_INT; x.i = v; return x; }
  static FPValue Float(float v) { FPValue x; x.type = TYPE_FLOAT; x.f = v; return x; }
  static FPValue Bool(bool v) { FPValue x; x.type = TYPE_BOOL; x.b = v; x.i = v; return x; }
  static FPValue String(const std::wstring& v) { FPValue x; x.type = TYPE_TSTR; x.s = v; return x; }
  static FPValue Node(INode* v) { FPValue x; x.type = TYPE_INODE; x.n = v; return x; }
};

class FPParams {
 public:
  FPParams() = default;
  explicit FPParams(const std::vector<FPValue>& v) : params(v.data(), v.size()) {}
  MaxSDK::Array<FPValue> params;
};

struct FPParamDef {
  const MCHAR* internal_name = nullptr;
  StringResID description = 0;
  ParamType2 type = TYPE_VOID;
};

struct FPFunctionDef {
  FunctionID ID = FP_NO_FUNCTION;
  const MCHAR* internal_name = nullptr;
  StringResID description = 0;
  ParamType2 result_type = TYPE_VOID;
  int flags = 0;
  std::vector<FPParamDef> params;
};

struct FPPropDef {
  FunctionID getter_ID = FP_NO_FUNCTION;
  FunctionID setter_ID = FP_NO_FUNCTION;
  const MCHAR* internal_name = nullptr;
  StringResID description = 0;
  ParamType2 prop_type = TYPE_VOID;
};

class BaseInterface {
 public:
  virtual ~BaseInterface() = default;
  virtual Interface_ID GetID() { return Interface_ID(); }
};

class FPInterfaceDesc;

class FPInterface : public BaseInterface {
 public:
  virtual FPInterfaceDesc* GetDesc() = 0;
  Interface_ID GetID() override;
  // Calls a published function or property accessor through the dispatcher.
  virtual FPStatus Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* params = nullptr);
  virtual FPStatus Invoke(FunctionID fid, TimeValue t = 0, FPParams* params = nullptr);

 protected:
  // The dispatcher contract: one case per function id; unknown ids answer FPS_NO_SUCH_FUNCTION.
  virtual FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
    return FPS_NO_SUCH_FUNCTION;
  }
};

class FPInterfaceDesc : public FPInterface {
 public:
  // id, internal name, description id, owner class descriptor, flags, then the
  // function rows, optionally `properties` and property rows, closed by p_end.
  FPInterfaceDesc(Interface_ID id, const MCHAR* int_name, StringResID descr, ClassDesc* cd, ULONG flag, ...);
  ~FPInterfaceDesc() override;
  FPInterfaceDesc* GetDesc() override { return this; }
  Interface_ID GetID() override { return ID; }

  // Reads the member table (the list after flag) into the descriptor and registers it;
  // interfaces derived from a descriptor call it from their own variadic constructor.
  void load_descriptor(Interface_ID id, const MCHAR* int_name, StringResID descr, ClassDesc* cd, ULONG flag,
                       va_list ap);

  const FPFunctionDef* FindFn(const MCHAR* name) const;   // case-insensitive
  const FPPropDef* FindProp(const MCHAR* name) const;     // case-insensitive

  Interface_ID ID;
  const MCHAR* internal_name = nullptr;
  StringResID description = 0;
  ClassDesc* cd = nullptr;
  ULONG flags = 0;
  std::vector<FPFunctionDef> functions;
  std::vector<FPPropDef> props;

 protected:
  FPInterfaceDesc() = default;
};

// One object per interface, reachable from scripts by name (FP_CORE) and from
// GetCOREInterface(id).
class FPStaticInterface : public FPInterfaceDesc {
 public:
  using FPInterfaceDesc::FPInterfaceDesc;
};

// An interface implemented by each instance of its owner class.
class FPMixinInterface : public FPInterface {
 public:
  FPInterfaceDesc* GetDesc() override { return nullptr; }
};

// Registered static interfaces.
FPInterfaceDesc* FindStaticInterface(Interface_ID id);
FPInterfaceDesc* FindStaticInterfaceByName(const MCHAR* name);
std::vector<FPInterfaceDesc*> AllInterfaceDescs();
