// Opening and closing a modifier's rollout, the same way for every modifier of the library.
#pragma once
#include "maxapi.h"
#include "inode.h"
#include "iparamb2.h"
#include "object.h"

// Notifies BEGIN_EDIT and MOD_DISPLAY_ON, flags the modifier as being edited and
// lets the descriptor open its rollouts. The caller then installs its dialog procedure.
void BeginModifierEdit(Modifier* mod, ClassDesc2* cd, IObjParam* ip, ULONG flags, Animatable* prev);
// Closes the rollouts, clears the flag and notifies END_EDIT and MOD_DISPLAY_OFF.
void EndModifierEdit(Modifier* mod, ClassDesc2* cd, IObjParam* ip, ULONG flags, Animatable* next);

// The node a pick button's parameter is being set to or checked against (null when the
// value is cleared or not a node): parameter blocks hand every target over as `r`.
inline INode* PickedNode(const PB2Value& v) { return dynamic_cast<INode*>(v.r); }
