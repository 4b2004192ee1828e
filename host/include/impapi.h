// Scene export: what the host hands an exporter (the scene to enumerate) and the
// callback through which the exporter sees every node.
#pragma once
#include "maxtypes.h"

class INode;

#define TREE_CONTINUE 0
#define TREE_IGNORECHILDREN 1
#define TREE_ABORT 2

class ITreeEnumProc {
 public:
  virtual ~ITreeEnumProc() = default;
  // Called for every node below the root, parents before their children.
  virtual int callback(INode* node) = 0;
};

class IScene {
 public:
  virtual ~IScene() = default;
  // Walks the scene tree depth first. Hidden nodes are passed only with includeHidden.
  // Returns 1 when the callback aborted the walk, else 0.
  virtual int EnumTree(ITreeEnumProc* proc, BOOL includeXRefs = FALSE, BOOL includeHidden = TRUE) = 0;
};

class ExpInterface {
 public:
  virtual ~ExpInterface() = default;
  IScene* theScene = nullptr;
};

// The headless host's export interface over its one scene.
ExpInterface* GetHostExpInterface();
