// The shape every class descriptor of the library shares: only the identity differs.
#pragma once
#include "frame/module.h"

struct ClassIdentity {
  const MCHAR* fixedName;  // internal and non-localised name, as scripts see the class
  int nameStringId;        // string-table entry of the display name; 0 = show the fixed name
  SClass_ID superClass;
  Class_ID classId;
};

class BvnClassDesc : public ClassDesc2 {
 public:
  explicit BvnClassDesc(const ClassIdentity& id) : id_(id) {}
  int IsPublic() override { return 1; }
  const MCHAR* ClassName() override {
    return id_.nameStringId ? GetResString(id_.nameStringId) : id_.fixedName;
  }
  const MCHAR* NonLocalizedClassName() override { return id_.fixedName; }
  const MCHAR* InternalName() override { return id_.fixedName; }
  SClass_ID SuperClassID() override { return id_.superClass; }
  Class_ID ClassID() override { return id_.classId; }
  const MCHAR* Category() override { return LIB_CATEGORY; }
  HINSTANCE HInstance() override { return hInstance; }

 private:
  ClassIdentity id_;
};
