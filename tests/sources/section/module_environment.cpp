// Initialises the module as the host does before any test runs, so resource strings
// and rollout templates are found.
#include <gtest/gtest.h>

#include "frame/module.h"
#include "win/winres.h"

namespace {

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DllMain(GetModuleHandleOfAddress(reinterpret_cast<const void*>(&LibVersion)), DLL_PROCESS_ATTACH, nullptr);
  }
};

[[maybe_unused]] ::testing::Environment* const kModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

}  // namespace
