// Dependency loops described for the user, by the nodes and modifiers on them.
#include <algorithm>

#include "hostrefloop.h"
#include "inode.h"

namespace {

// A node by its name, a modifier by its class; anything else (stacks, blocks) is plumbing
// the user never sees and is left out.
bool NameOnLoop(ReferenceMaker* m, std::wstring& name, bool& isNode) {
  const SClass_ID super = m->SuperClassID();
  isNode = super == BASENODE_CLASS_ID;
  if (isNode) {
    name = static_cast<INode*>(m)->GetName();
    return true;
  }
  if (super != OSM_CLASS_ID && super != WSM_CLASS_ID) return false;
  MSTR className;
  m->GetClassName(className, false);
  name = className.data();
  return !name.empty();
}

}  // namespace

std::wstring HostDependencyLoopText(ReferenceTarget* target, ReferenceMaker* maker) {
  std::vector<ReferenceMaker*> path = HostReferencePath(target, maker);
  if (path.empty()) return {};
  std::vector<std::wstring> names;
  size_t firstNode = 0;
  bool seenNode = false;
  for (ReferenceMaker* m : path) {
    std::wstring name;
    bool isNode = false;
    if (!NameOnLoop(m, name, isNode)) continue;
    if (isNode && !seenNode) {
      firstNode = names.size();
      seenNode = true;
    }
    names.push_back(std::move(name));
  }
  if (names.empty()) return L"a reference to itself";
  // The loop closes from the maker back to the target: start it at a node.
  std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(firstNode), names.end());
  std::wstring text;
  for (const std::wstring& n : names) text += n + L" -> ";
  return text + names.front();
}
