// The creation sizes of box, plane, cylinder and sphere as node properties after
// creation (b.height = 50, print s.segs), as the host's primitives keep them.
#pragma once
#include <string>
#include <vector>

class INode;
class Object;
class Value;

// Whether v is a size the primitives take, at creation and afterwards: finite and at most
// 1e30 either way, so that the extent and every bound stay floats.
bool IsPrimitiveSize(double v);

// nullptr when the node's base object is not a primitive with sizes or has no such size.
Value* GetPrimitiveSize(INode* node, const std::wstring& prop);
// false when the node has no such size; a value out of the host's range is a script error
// and changes nothing.
bool SetPrimitiveSize(INode* node, const std::wstring& prop, Value* val);
// The sizes the node's primitive has, for getPropNames and showProperties.
std::vector<std::wstring> PrimitiveSizeNames(INode* node);
// The primitive's class name ("Box" ...) while the node shows it unmodified, else nullptr.
const wchar_t* PrimitiveClassName(INode* node);
// A primitive handed back as a plain poly object (it is freed); anything else as it is.
Object* WithoutPrimitiveSizes(Object* obj);
