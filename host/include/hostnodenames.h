// The scene's node names, indexed: finding a node by name and making the next free
// "<base>NNN" name cost about the same whatever the number of nodes in the scene.
#pragma once
#include <string>

#include "maxtypes.h"

class INode;

// base followed by the smallest number from 1, written with at least three digits
// (Box001 ... Box999, Box1000), that no node in the scene is named. Names compare
// exactly, case included; nodes outside the scene (deleted, not yet attached) free
// their names.
std::wstring HostUniqueNodeName(const std::wstring& base);

// The first node of the scene, depth first, named exactly name; null when none is.
INode* HostFindNodeByName(const MCHAR* name);

// Kept by the node itself: its name changed, it (or it with everything below it) left
// the scene, it is destroyed.
void HostNodeRenamed(INode* node, const std::wstring& oldName, const std::wstring& newName);
void HostNodeLeftScene(INode* node, bool withDescendants);
void HostNodeDestroyed(INode* node);
