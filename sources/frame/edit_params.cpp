// Rollout opening and closing shared by the modifiers.
#include "frame/edit_params.h"

void BeginModifierEdit(Modifier* mod, ClassDesc2* cd, IObjParam* ip, ULONG flags, Animatable* prev) {
  TimeValue t = GetCOREInterface()->GetTime();
  // Dependents are told of the edit before the flag is set and before the descriptor builds the
  // rollouts. EndModifierEdit undoes these steps in reverse order.
  mod->NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
  mod->NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
  mod->SetAFlag(A_MOD_BEING_EDITED);
  cd->BeginEditParams(ip, mod, flags, prev);
}

void EndModifierEdit(Modifier* mod, ClassDesc2* cd, IObjParam* ip, ULONG flags, Animatable* next) {
  TimeValue t = GetCOREInterface()->GetTime();
  // The rollouts close while the modifier is still flagged as being edited, and only then are
  // dependents told that the edit ended.
  cd->EndEditParams(ip, mod, flags, next);
  mod->ClearAFlag(A_MOD_BEING_EDITED);
  mod->NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
  mod->NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
}
