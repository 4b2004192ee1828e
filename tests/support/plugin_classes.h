// What the tests of the library's classes share: the module set up as the host sets it up
// on load (resources, language), and classes and parameters found by the names scripts
// use, so that a test does not depend on registry order or a class's private enums.
#pragma once
#include <gtest/gtest.h>

#include "frame/module.h"
#include "iparamb2.h"
#include "win/winres.h"

namespace plugin_test {

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DllMain(GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibVersion)), DLL_PROCESS_ATTACH, nullptr);
  }
};

// One registration per test program, whichever files include this.
inline ::testing::Environment* const kModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

// The descriptor of the class with this fixed name ("K_Array"), or null.
inline ClassDesc2* ClassNamed(const wchar_t* name) {
  for (int i = 0; i < LibNumberClasses(); ++i) {
    auto* cd = static_cast<ClassDesc2*>(LibClassDesc(i));
    if (cd && cd->InternalName() && EqualNoCase(cd->InternalName(), name)) return cd;
  }
  return nullptr;
}

// A new instance made the way the host makes it.
template <class T>
T* CreateNamed(const wchar_t* name) {
  ClassDesc2* cd = ClassNamed(name);
  return cd ? static_cast<T*>(cd->Create(FALSE)) : nullptr;
}

// The parameter's id in its block, by the name scripts use ("numx"); -1 when unknown.
inline ParamID ParamNamed(IParamBlock2* pb, const wchar_t* name) {
  ParamBlockDesc2* desc = pb ? pb->GetDesc() : nullptr;
  return desc ? desc->IndextoID(desc->NameToIndex(name)) : ParamID(-1);
}

}  // namespace plugin_test
