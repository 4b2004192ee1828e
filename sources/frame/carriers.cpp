/*
 * Walks the whole scene tree depth first from the root and collects each node whose object
 * reference is a modifier stack (a derived object) holding the given modifier.
 */
#include "frame/carriers.h"

#include "maxapi.h"
#include "modstack.h"

namespace {

void CollectCarriers(INode* parent, Modifier* mod, std::vector<INode*>& carriers) {
  for (int i = 0; i < parent->NumberOfChildren(); ++i) {
    INode* child = parent->GetChildNode(i);
    Object* ref = child->GetObjectRef();
    if (ref && ref->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
      auto* stack = static_cast<IDerivedObject*>(ref);
      for (int k = 0; k < stack->NumModifiers(); ++k)
        if (stack->GetModifier(k) == mod) {
          carriers.push_back(child);
          break;
        }
    }
    // Children are searched whether or not their parent carries the modifier.
    CollectCarriers(child, mod, carriers);
  }
}

}  // namespace

std::vector<INode*> NodesCarrying(Modifier* mod) {
  std::vector<INode*> carriers;
  CollectCarriers(GetCOREInterface()->GetRootNode(), mod, carriers);
  return carriers;
}
