// The node name index. Every node with a name sits in the list of that name, in the
// scene or not; whether it is in the scene is asked when a name is looked up, so
// attaching and detaching nodes need not keep the index.
//
// Next free numbers: for each base, a number below which every "<base>NNN" is known
// to be taken by a node of the scene. A name can only become free when a node is
// renamed or leaves the scene, and those lower the numbers of every base the name
// could have been made from, so the search starts there and checks each candidate.
// Creating n unnamed nodes so costs O(n) lookups instead of walking the whole scene
// for every candidate number.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwctype>
#include <unordered_map>
#include <unordered_set>

#include "hostnodenames.h"
#include "inode.h"
#include "maxapi.h"

namespace {

struct NameIndex {
  std::unordered_map<std::wstring, std::unordered_set<INode*>> nodesNamed;
  std::unordered_map<std::wstring, int> firstMaybeFree;
};

// Never destroyed: nodes may still go while the program's statics are torn down.
NameIndex& Index() {
  static auto* index = new NameIndex;
  return *index;
}

bool InScene(INode* node) {
  INode* root = GetCOREInterface()->GetRootNode();
  if (node == root || node->IsNodeDeleted()) return false;
  for (INode* n = node->GetParentNode(); n; n = n->GetParentNode())
    if (n == root) return true;
  return false;
}

std::wstring Numbered(const std::wstring& base, int number) {
  wchar_t digits[16];
  std::swprintf(digits, 16, L"%03d", number);
  return base + digits;
}

void Forget(INode* node, const std::wstring& name) {
  auto found = Index().nodesNamed.find(name);
  if (found == Index().nodesNamed.end()) return;
  found->second.erase(node);
  if (found->second.empty()) Index().nodesNamed.erase(found);
}

// name may be "<base>NNN" for every split of its trailing digits into a number as
// Numbered writes it: three digits, or more without a leading zero.
void MayBeFree(const std::wstring& name) {
  size_t digits = 0;
  while (digits < name.size() && std::iswdigit(static_cast<wint_t>(name[name.size() - 1 - digits]))) ++digits;
  auto& firstMaybeFree = Index().firstMaybeFree;
  for (size_t len = 3; len <= digits; ++len) {
    size_t at = name.size() - len;
    if (len > 3 && name[at] == L'0') continue;
    auto hint = firstMaybeFree.find(name.substr(0, at));
    if (hint == firstMaybeFree.end()) continue;
    if (len > 9) {
      firstMaybeFree.erase(hint);
      continue;
    }
    int number = std::stoi(name.substr(at));
    if (number < hint->second) hint->second = number;
  }
}

bool Taken(const std::wstring& name) {
  auto found = Index().nodesNamed.find(name);
  if (found == Index().nodesNamed.end()) return false;
  for (INode* n : found->second)
    if (InScene(n)) return true;
  return false;
}

}  // namespace

std::wstring HostUniqueNodeName(const std::wstring& base) {
  int& first = Index().firstMaybeFree.try_emplace(base, 1).first->second;
  for (int number = std::max(first, 1); number < INT_MAX; ++number) {
    std::wstring name = Numbered(base, number);
    if (Taken(name)) continue;
    // Not past it: the caller may not use the name, and the next search checks it again.
    first = number;
    return name;
  }
  return base;
}

INode* HostFindNodeByName(const MCHAR* name) {
  if (!name) return nullptr;
  if (!*name) {
    for (INode* n : HostSceneNodes())
      if (!*n->GetName()) return n;
    return nullptr;
  }
  auto found = Index().nodesNamed.find(name);
  if (found == Index().nodesNamed.end()) return nullptr;
  INode* only = nullptr;
  int inScene = 0;
  for (INode* n : found->second) {
    if (!InScene(n)) continue;
    only = n;
    if (++inScene > 1) break;
  }
  if (inScene <= 1) return only;
  // Several nodes share the name: the scene's order decides.
  for (INode* n : HostSceneNodes())
    if (n->GetName() == std::wstring(name)) return n;
  return nullptr;
}

void HostNodeRenamed(INode* node, const std::wstring& oldName, const std::wstring& newName) {
  if (oldName == newName) return;
  Forget(node, oldName);
  MayBeFree(oldName);
  // Unnamed nodes are many and never looked up by the index.
  if (!newName.empty()) Index().nodesNamed[newName].insert(node);
}

void HostNodeLeftScene(INode* node, bool withDescendants) {
  if (withDescendants) {
    Index().firstMaybeFree.clear();
    return;
  }
  MayBeFree(node->GetName());
}

void HostNodeDestroyed(INode* node) {
  Forget(node, node->GetName());
  MayBeFree(node->GetName());
}
