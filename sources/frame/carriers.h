// The scene nodes whose modifier stacks hold a given modifier (what the host's
// mod-context list names while the modifier's rollout is open).
#pragma once
#include <vector>

#include "inode.h"
#include "object.h"

std::vector<INode*> NodesCarrying(Modifier* mod);
