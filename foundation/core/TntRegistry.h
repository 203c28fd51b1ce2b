#pragma once
// TTntRegistry: the wide-character registry access object of the settings
// component. Our registry class (platform/winapi/Registry.h) already works
// with UTF-16 names and strings, so the wide access object is that class:
// same operations, same defaults (root HKEY_CURRENT_USER, access
// KEY_ALL_ACCESS, LazyWrite on), same ERegistryException texts. The 8-bit
// fallback for Windows versions without wide registry calls is not needed
// and not built.

#include "Registry.h"

using TTntRegistry = plat::TRegistry;
