// System utilities of the host: which language pack a module's resources follow.
#pragma once
#include "win/wintypes.h"

namespace MaxSDK {
namespace Util {
// Lets a module's resource lookups follow the host's language pack. Our host keeps
// one language for all modules, so this only records that the module asked.
void UseLanguagePackLocale(HMODULE hMyModule);
}  // namespace Util
}  // namespace MaxSDK
