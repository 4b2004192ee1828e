// Host notifications: procedures registered for a code are called, on the main thread,
// each time the host broadcasts that code.
#pragma once
#include "maxtypes.h"

class INode;
class Modifier;
class ModContext;

#define NOTIFY_PRE_RENDER 0x00000014
#define NOTIFY_POST_RENDER 0x00000015
// A modifier was added to a node; callParam is a NotifyModAddDelParam.
#define NOTIFY_POST_MODIFIER_ADDED 0x00000072

struct NotifyInfo {
  int intcode = 0;
  void* callParam = nullptr;
};

struct NotifyModAddDelParam {
  INode* node = nullptr;
  Modifier* mod = nullptr;
  ModContext* mc = nullptr;
};

typedef void (*NOTIFYPROC)(void* param, NotifyInfo* info);

// Registering the same procedure, parameter and code twice keeps one entry. Both return 1.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Calls the procedures registered for code in the order they were registered; a procedure
// may register or unregister others while it runs (the change counts from the next call).
void BroadcastNotification(int code, void* callParam = nullptr);
