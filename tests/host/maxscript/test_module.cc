// A module that registers script primitives from its static initialisers, loaded
// by the runtime tests after the host library is up (as the plug-in module is).
#include "maxscript/maxscript.h"

static Value* loaded_answer(Value** arg_list, int count) {
  check_arg_count(modtest.answer, 0, count);
  return new Integer(42);
}

static Primitive answer_primitive(L"answer", L"modtest", loaded_answer);
