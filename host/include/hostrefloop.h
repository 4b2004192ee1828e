// Dependency loops between references, found and described for the user. The
// reference system refuses a reference that would close one (ReplaceReference fails);
// the applications name the loop in their error.
#pragma once
// Only the stand-in host and its applications see this header; plug-in code asks the
// SDK's ReferenceTarget::TestForLoop.
#ifdef BVN_PLUGIN_SOURCE
#error "a header of the stand-in host only, not part of the SDK"
#endif
#include <string>
#include <vector>

#include "ref.h"

// The chain of references from `from` down to `to`, both included ({from} when they are
// the same), or empty when `from` does not depend on `to`. Walked without recursion.
std::vector<ReferenceMaker*> HostReferencePath(ReferenceTarget* from, ReferenceMaker* to);

// The loop a reference from maker to target would close, as the nodes and modifiers
// on it from a node round to the same node ("Box001 -> K_PathDeform -> Box001"); empty
// when there is none.
std::wstring HostDependencyLoopText(ReferenceTarget* target, ReferenceMaker* maker);
