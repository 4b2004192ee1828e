// Handlers of bvn.mergeImgs and bvn.mergePsd, registered as primitives of struct bvn.
#pragma once

class Value;

Value* mergeImgs_cf(Value** arg_list, int count);
Value* mergePsd_cf(Value** arg_list, int count);
