// Node names from the index: the next free "<base>NNN" and lookups by name, through
// creation, renaming, deletion and nodes moved out of the scene.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostnodenames.h"
#include "inode.h"
#include "maxapi.h"

namespace {

// Creates a node with no object under exactly this name. Duplicates are allowed, as the lookup
// test's two "Wall" nodes show.
INode* Named(const std::wstring& name) { return CreateObjectNode(nullptr, name.c_str()); }

// What creating unnamed nodes one after another names them.
std::vector<std::wstring> CreateUnnamed(const std::wstring& base, int count) {
  std::vector<std::wstring> names;
  // Each name is requested just before its node is created, so every request sees the node made
  // before it. Asking again without creating returns the same name.
  for (int i = 0; i < count; ++i) names.push_back(Named(HostUniqueNodeName(base))->GetName());
  return names;
}

// One scenario: the scene to build, the base to name from, and the expected names in creation
// order.
struct NamingCase {
  const char* what;
  std::function<void()> scene;
  std::wstring base;
  std::vector<std::wstring> next;  // the names of the next unnamed nodes, in order
};

TEST(NodeNames, NextFreeNumberedName) {
  const std::vector<NamingCase> cases = {
      {"empty scene", [] {}, L"Box", {L"Box001", L"Box002", L"Box003"}},
      {"gap is filled first", [] { Named(L"Box001"), Named(L"Box003"); }, L"Box", {L"Box002", L"Box004"}},
      {"user name in the run", [] { CreateUnnamed(L"Box", 2), Named(L"Box004"); }, L"Box", {L"Box003", L"Box005"}},
      {"other widths and cases do not collide", [] { Named(L"Box1"), Named(L"box001"), Named(L"Box0001"); }, L"Box",
       {L"Box001", L"Box002"}},
      {"past 999 the number grows", [] { CreateUnnamed(L"Box", 999); }, L"Box", {L"Box1000", L"Box1001"}},
      {"deleted node frees its name",
       [] {
         CreateUnnamed(L"Box", 3);
         GetCOREInterface()->GetINodeByName(L"Box002")->Delete(0);
       },
       L"Box", {L"Box002", L"Box004"}},
      {"renamed node frees its name",
       [] {
         CreateUnnamed(L"Box", 3);
         GetCOREInterface()->GetINodeByName(L"Box001")->SetName(L"Wall");
       },
       L"Box", {L"Box001", L"Box004"}},
      {"renamed into the run takes the number",
       [] {
         CreateUnnamed(L"Box", 2);
         Named(L"Wall")->SetName(L"Box003");
       },
       L"Box", {L"Box004"}},
      {"moved out of the scene frees it and its children",
       [] {
         CreateUnnamed(L"Box", 3);
         INode* head = GetCOREInterface()->GetINodeByName(L"Box001");
         head->AttachChild(GetCOREInterface()->GetINodeByName(L"Box002"));
         // A node outside the scene, static so it outlives the lambda. Attaching head to it takes
         // head and its child Box002 out of the scene, freeing both names.
         static INode outside;
         outside.AttachChild(head);
       },
       L"Box", {L"Box001", L"Box002", L"Box004"}},
      {"base ending in digits",
       [] {
         CreateUnnamed(L"Box0", 2);
         GetCOREInterface()->GetINodeByName(L"Box0001")->Delete(0);
       },
       L"Box0", {L"Box0001", L"Box0003"}},
      {"bases apart", [] { CreateUnnamed(L"Box", 2); }, L"Sphere", {L"Sphere001"}},
  };
  for (const NamingCase& c : cases) {
    // Reset before each case so no case sees another's nodes.
    HostResetScene();
    c.scene();
    EXPECT_EQ(CreateUnnamed(c.base, static_cast<int>(c.next.size())), c.next) << c.what;
  }
  // Reset at the end so later tests start from an empty scene.
  HostResetScene();
}

TEST(NodeNames, AskingTwiceWithoutCreatingGivesTheSameName) {
  HostResetScene();
  CreateUnnamed(L"Box", 1);
  // Requesting a name reserves nothing: both calls give Box002 because no node was created between
  // them.
  EXPECT_EQ(HostUniqueNodeName(L"Box"), L"Box002");
  EXPECT_EQ(HostUniqueNodeName(L"Box"), L"Box002");
  HostResetScene();
}

TEST(NodeNames, LookupByName) {
  HostResetScene();
  INode* first = Named(L"Wall");
  INode* head = Named(L"Head");
  INode* second = Named(L"Wall");
  Interface* ip = GetCOREInterface();
  EXPECT_EQ(ip->GetINodeByName(L"Wall"), first) << "the scene's first of two";
  first->SetName(L"Slab");
  // After the rename, the remaining "Wall" is found.
  EXPECT_EQ(ip->GetINodeByName(L"Wall"), second);
  EXPECT_EQ(ip->GetINodeByName(L"Slab"), first);
  head->AttachChild(second);
  EXPECT_EQ(ip->GetINodeByName(L"Wall"), second) << "a child is in the scene";
  second->Delete(0);
  EXPECT_EQ(ip->GetINodeByName(L"Wall"), nullptr);
  EXPECT_EQ(ip->GetINodeByName(L"wall"), nullptr) << "names compare exactly";
  // The root has a name but is excluded from lookup.
  EXPECT_EQ(ip->GetINodeByName(L"Scene Root"), nullptr) << "the root is not a scene node";
  HostResetScene();
}

}  // namespace
