// Flag bits and the flag holder shared by the poly-mesh types.
#pragma once
#include "win/wintypes.h"

// Component flags (vertices, edges, faces, maps).
#define MN_SEL (1 << 0)
#define MN_DEAD (1 << 1)
#define MN_TARG (1 << 2)
#define MN_BACKFACING (1 << 3)
#define MN_HIDDEN (1 << 4)
#define MN_CACHEINVALID (1 << 5)
#define MN_INFOREGROUND (1 << 7)
#define MN_WHATEVER (1 << 16)
#define MN_LOCAL_SEL (1 << 17)
#define MN_HITTEST_CULLED (1 << 18)
#define MN_USER (1 << 24)  // first of the bits left to callers as scratch flags

#define MN_VERT_DONE (1 << 8)
#define MN_EDGE_INVIS (1 << 8)      // the edge was hidden in the triangle mesh it came from
#define MN_EDGE_NOCROSS 0x200
#define MN_EDGE_MAP_SEAM 0x400
#define MN_FACE_OPEN_REGION (1 << 8)
#define MN_FACE_CHECKED (1 << 9)

// Mesh-level flags.
#define MN_MESH_NONTRI (1 << 0)
#define MN_MESH_FILLED_IN (1 << 1)  // edges are built and consistent with the faces
#define MN_MESH_RATSNEST (1 << 2)
#define MN_MESH_VERTS_ORDERED 16
#define MN_MESH_HAS_VOLUME (1 << 7)

// Number of hidden map channels, reached as channels -1 and -2.
#define NUM_HIDDENMAPS 2
#define MAP_SHADING -1
#define MAP_ALPHA -2
#define MAX_MESHMAPS 100

typedef unsigned short MtlID;

class FlagUser {
 public:
  void SetFlag(DWORD fl, bool val = true) { val ? (flags_ |= fl) : (flags_ &= ~fl); }
  void ClearFlag(DWORD fl) { flags_ &= ~fl; }
  bool GetFlag(DWORD fl) const { return (flags_ & fl) != 0; }
  void ClearAllFlags() { flags_ = 0; }
  void CopyFlags(const FlagUser& o) { flags_ = o.flags_; }
  void CopyFlags(DWORD fl) { flags_ = fl; }
  void OrFlags(const FlagUser& o) { flags_ |= o.flags_; }
  void AndFlags(const FlagUser& o) { flags_ &= o.flags_; }
  DWORD ExportFlags() const { return flags_; }
  void ImportFlags(DWORD fl) { flags_ = fl; }
  bool FlagMatch(DWORD fmask, DWORD fl) const { return (flags_ & fmask) == (fl & fmask); }

 private:
  DWORD flags_ = 0;
};
