// Argument conventions of primitives: positional arguments first, then
// &keyarg_marker_value, then name/value pairs; count includes all of them.
// The macros expect the handler's parameters to be named arg_list and count.
//
// fn is written as the function's name, e.g. check_arg_count(bvn.mesh2str, 1, count);
// a string literal (L"bvn.mesh2str" or _M("bvn.mesh2str")) works too.
#pragma once
#include "maxscript/kernel/exceptions.h"
#include "maxscript/foundation/strings.h"

// The function name out of a stringised macro argument (drops _M(...), L and quotes).
const MCHAR* mxs_fn_name(const MCHAR* stringised);
// Number of positional arguments (those before the keyword marker).
int _count_with_keys(Value** arg_list, int count);
// The value of keyword key, or &unsupplied when it was not given.
Value* _get_key_arg(Value** arg_list, int count, Value* key);
Value* _get_key_arg_or_default(Value** arg_list, int count, Value* key, Value* def);

#define count_with_keys() _count_with_keys(arg_list, count)

#define check_arg_count(fn, w, c)                                                    \
  do {                                                                               \
    if ((w) != (c)) throw ArgCountError(mxs_fn_name(_M(#fn)), (w), (c));             \
  } while (0)

// Counts only the positional arguments; keyword arguments may follow them.
#define check_arg_count_with_keys(fn, w, c)                                          \
  do {                                                                               \
    int mxs_positional_ = _count_with_keys(arg_list, (c));                           \
    if (mxs_positional_ != (w)) throw ArgCountError(mxs_fn_name(_M(#fn)), (w), mxs_positional_); \
  } while (0)

#define key_arg(key) _get_key_arg(arg_list, count, Name::intern(_M(#key)))
#define key_arg_or_default(key, def) \
  _get_key_arg_or_default(arg_list, count, Name::intern(_M(#key)), (def))
