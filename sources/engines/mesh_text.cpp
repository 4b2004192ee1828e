// Text forms of meshes and spline shapes: see mesh_text.h.
#include "mesh_text.h"

#include <cerrno>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace bvn {
namespace {

// ---- writing ----

void AppendFloat(std::string& out, float v) {
  // Floats are written in fixed notation with six decimals, so 1.5 becomes "1.500000".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
  if (ec != std::errc()) {  // cannot happen for a float in 64 characters; keep the text valid anyway
    out += "0.000000";
    return;
  }
  out.append(buf, end);
}

template <typename Int>
void AppendInt(std::string& out, Int v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v);
  // If the conversion fails, nothing is appended.
  out.append(buf, ec == std::errc() ? end : buf);
}

void AppendPoint(std::string& out, const Point3& p) {
  out += '[';
  AppendFloat(out, p.x);
  out += ',';
  AppendFloat(out, p.y);
  out += ',';
  AppendFloat(out, p.z);
  out += ']';
}

// The parameters are long long so that 1-based indices built from a DWORD plus one cannot
// overflow.
void AppendTriple(std::string& out, long long a, long long b, long long c) {
  out += '[';
  AppendInt(out, a);
  out += ',';
  AppendInt(out, b);
  out += ',';
  AppendInt(out, c);
  out += ']';
}

// Writes "#(" item "," item ... ")" with each item written by write(i).
template <typename WriteItem>
void AppendList(std::string& out, size_t count, WriteItem write) {
  // Example: three items give "#(a,b,c)", and zero items give "#()".
  out += "#(";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    write(i);
  }
  out += ')';
}

void AppendMapChannel(std::string& out, const Mesh& mesh, int mp, bool write) {
  // A channel that is unsupported or not written still fills its slot with "#(false,#(),#())", so
  // each slot's position stays its channel number.
  if (!write || !mesh.mapSupport(mp)) {
    out += "#(false,#(),#())";
    return;
  }
  const MeshMap& map = mesh.Map(mp);
  out += "#(true,";
  AppendList(out, static_cast<size_t>(map.vnum), [&](size_t i) { AppendPoint(out, map.tv[i]); });
  out += ',';
  AppendList(out, static_cast<size_t>(map.fnum), [&](size_t j) {
    const TVFace& f = map.tf[j];
    // Texture face indices are written 1-based, matching ReadIndexTriple, which subtracts one.
    AppendTriple(out, f.t[0] + 1LL, f.t[1] + 1LL, f.t[2] + 1LL);
  });
  out += ')';
}

// ---- reading ----

[[noreturn]] void Fail(const std::string& message) { throw std::invalid_argument(message); }

// The item as quoted in an error, shortened.
std::string Quote(std::string_view item) {
  // Example: a 50-character item is quoted as its first 40 characters followed by "...".
  constexpr size_t kMax = 40;
  std::string q = "\"";
  q.append(item.substr(0, kMax));
  if (item.size() > kMax) q += "...";
  q += '"';
  return q;
}

// Where an item sits, for error texts: "vertices item 3", "spline 2 knot 1
// position". Kept as views and made into text only when reading fails, so
// reading large lists makes no strings.
struct Loc {
  std::string_view name;
  // npos means the location has no item number.
  size_t index = std::string_view::npos;
  std::string_view detail = {};
  std::string Text() const {
    std::string t(name);
    // The item number is shown 1-based: index 2 prints as " item 3".
    if (index != std::string_view::npos) t += " item " + std::to_string(index + 1);
    t += detail;
    return t;
  }
};

// Only error paths turn a location into text.
std::string operator+(const Loc& where, const char* rest) { return where.Text() + rest; }

bool IsList(std::string_view text) {
  // The shortest list is "#()", three characters, which holds no items.
  return text.size() >= 3 && text.substr(0, 2) == "#(" && text.back() == ')';
}

std::vector<std::string_view> RequireList(std::string_view text, const Loc& what) {
  // Fail throws, so a non-list never reaches SplitArray here.
  if (!IsList(text)) Fail(what + " is not a list: " + Quote(text));
  return SplitArray(text);
}

// The number rules of the standard conversions (leading blanks skipped, the
// rest after the number ignored), with their error texts.
float ReadFloat(std::string_view item, const Loc& where) {
  // strtof needs a terminated string, which a string_view does not guarantee.
  const std::string text(item);
  char* end = nullptr;
  // errno is cleared so that an ERANGE left by an earlier call is not taken for this one.
  errno = 0;
  const float v = std::strtof(text.c_str(), &end);
  // An end pointer still at the start means no number was read. The messages use the wording of
  // stof and stoi.
  if (end == text.c_str()) Fail(where + ": invalid stof argument in " + Quote(item));
  if (errno == ERANGE) Fail(where + ": stof argument out of range in " + Quote(item));
  return v;
}

long long ReadInteger(std::string_view item, const Loc& where, long long lo, long long hi,
                      const char* kind) {
  const std::string text(item);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) Fail(where + ": invalid stoi argument in " + Quote(item));
  // The range check follows the overflow check. Example: "70000" read as a material ID (0 ..
  // 0xFFFF) fails as out of range.
  if (errno == ERANGE || v < lo || v > hi)
    Fail(where + ": " + kind + " out of range in " + Quote(item));
  return v;
}

int ReadInt(std::string_view item, const Loc& where) {
  return static_cast<int>(ReadInteger(item, where, INT32_MIN, INT32_MAX, "stoi argument"));
}

// The first three comma-separated numbers of a bracketed item "[a,b,c]"
// (anything after a third comma is ignored, as the host's reader does).
std::array<std::string_view, 3> BracketParts(std::string_view item, const Loc& where) {
  // Example: "[1,2,3,4]" gives "1", "2" and "3", while "[1,2]" fails with fewer than three
  // numbers.
  if (item.size() < 2 || item.front() != '[' || item.back() != ']')
    Fail(where + ": expected [a,b,c], got " + Quote(item));
  const std::string_view inner = item.substr(1, item.size() - 2);
  std::array<std::string_view, 3> parts;
  size_t start = 0;
  for (size_t k = 0; k < 3; ++k) {
    size_t comma = inner.find(',', start);
    if (comma == std::string_view::npos) {
      // The third number may run to the closing bracket with no comma after it.
      if (k < 2) Fail(where + ": fewer than three numbers in " + Quote(item));
      comma = inner.size();
    }
    parts[k] = inner.substr(start, comma - start);
    start = comma + 1;
  }
  return parts;
}

Point3 ReadPoint(std::string_view item, const Loc& where) {
  const auto parts = BracketParts(item, where);
  return Point3(ReadFloat(parts[0], where), ReadFloat(parts[1], where), ReadFloat(parts[2], where));
}

// A 1-based index triple, each index in 1..count; returns the 0-based indices.
void ReadIndexTriple(std::string_view item, const Loc& where, size_t count, const char* of,
                     DWORD out[3]) {
  const auto parts = BracketParts(item, where);
  for (int k = 0; k < 3; ++k) {
    const long long v = ReadInteger(parts[k], where, INT32_MIN, INT32_MAX, "stoi argument");
    // Indices must lie in 1 .. count. With 8 vertices, both 0 and 9 fail.
    if (v < 1 || static_cast<unsigned long long>(v) > count)
      Fail(where + ": index " + std::to_string(v) + " outside the " + std::to_string(count) + " " + of);
    out[k] = static_cast<DWORD>(v - 1);
  }
}

DWORD ReadMask(std::string_view item, const Loc& where) {
  size_t first = 0;
  while (first < item.size() && (item[first] == ' ' || (item[first] >= '\t' && item[first] <= '\r'))) ++first;
  if (first < item.size() && item[first] == '-') Fail(where + ": negative smoothing mask " + Quote(item));
  // The mask may use all 32 bits, 0 .. 0xFFFFFFFF.
  return static_cast<DWORD>(ReadInteger(item, where, 0, 0xFFFFFFFFLL, "smoothing mask"));
}

void ReadVertices(const std::vector<std::string_view>& vs, float mm, Mesh& m) {
  m.setNumVerts(static_cast<int>(vs.size()));
  // Each point is scaled by mm, the inverse of the division by mm in WriteMeshText.
  for (size_t i = 0; i < vs.size(); ++i) m.verts[i] = ReadPoint(vs[i], Loc{"vertices", i}) * mm;
}

void ReadFaces(const std::vector<std::string_view>& fs, const std::vector<std::string_view>& sms,
               const std::vector<std::string_view>& mids, Mesh& m) {
  // The smoothing and material lists run parallel to the face list and must match its length.
  if (sms.size() != fs.size())
    Fail("smoothing groups: " + std::to_string(sms.size()) + " items for " + std::to_string(fs.size()) + " faces");
  if (mids.size() != fs.size())
    Fail("material IDs: " + std::to_string(mids.size()) + " items for " + std::to_string(fs.size()) + " faces");
  m.setNumFaces(static_cast<int>(fs.size()));
  // Face indices are checked against the vertex count, so ReadVertices must run before ReadFaces.
  const size_t nv = static_cast<size_t>(m.numVerts);
  for (size_t j = 0; j < fs.size(); ++j) {
    Face& f = m.faces[j];
    ReadIndexTriple(fs[j], Loc{"faces", j}, nv, "vertices", f.v);
    // Every edge starts out visible; ReadInvisibleEdges later hides the listed ones.
    f.setEdgeVisFlags(1, 1, 1);
    f.setSmGroup(ReadMask(sms[j], Loc{"smoothing groups", j}));
    f.setMatID(static_cast<MtlID>(ReadInteger(mids[j], Loc{"material IDs", j}, 0, 0xFFFF, "material ID")));
  }
}

void ReadInvisibleEdges(const std::vector<std::string_view>& ivis, Mesh& m) {
  for (size_t i = 0; i < ivis.size(); ++i) {
    // Each item has the form "#(face,#(edge,...))" with 1-based numbers.
    const Loc where{"invisible edges", i};
    const auto parts = RequireList(ivis[i], where);
    if (parts.size() < 2) Fail(where + ": needs a face number and a list of edges");
    // Face numbers are checked against numFaces, so this must run after ReadFaces.
    const long long face = ReadInteger(parts[0], where, 1, m.numFaces, "face number");
    for (std::string_view edge : RequireList(parts[1], Loc{"invisible edges", i, " edges"})) {
      const long long e = ReadInteger(edge, where, 1, 3, "edge number");
      m.faces[static_cast<size_t>(face - 1)].setEdgeVis(static_cast<int>(e - 1), false);
    }
  }
}

void ReadMapChannel(std::string_view item, int mp, Mesh& m) {
  const std::string name = "map channel " + std::to_string(mp);
  const Loc where{name};
  const std::string vertsName = name + " texture vertices", facesName = name + " texture faces";
  const auto parts = RequireList(item, where);
  if (parts.size() < 3) Fail(where + ": needs support, texture vertices and texture faces");
  const auto mv = RequireList(parts[1], Loc{vertsName});
  const auto mf = RequireList(parts[2], Loc{facesName});
  // An empty texture-face list is accepted; any other list must have one entry per face.
  if (!mf.empty() && mf.size() != static_cast<size_t>(m.numFaces))
    Fail(where + ": " + std::to_string(mf.size()) + " texture faces for " + std::to_string(m.numFaces) + " faces");
  // Only the exact text "true" turns support on.
  m.setMapSupport(mp, parts[0] == "true");
  // The vertex and face counts are changed only when the lists have items.
  if (!mv.empty()) m.setNumMapVerts(mp, static_cast<int>(mv.size()));
  if (!mf.empty()) m.setNumMapFaces(mp, static_cast<int>(mf.size()));
  MeshMap& map = m.Map(mp);
  for (size_t i = 0; i < mv.size(); ++i) map.tv[i] = ReadPoint(mv[i], Loc{vertsName, i});
  for (size_t j = 0; j < mf.size(); ++j)
    ReadIndexTriple(mf[j], Loc{facesName, j}, mv.size(), "texture vertices", map.tf[j].t);
}

void ReadMesh(std::string_view text, float mm, Mesh& m) {
  static const char* const kNames[6] = {"vertices", "faces", "invisible edges", "smoothing groups",
                                        "material IDs", "map channels"};
  // The six lists come in the fixed order of kNames; any lists after the sixth are ignored.
  const auto lists = RequireList(text, Loc{"the mesh text"});
  if (lists.size() < 6)
    Fail("the mesh text has " + std::to_string(lists.size()) + " lists; six are needed (" + kNames[0] +
         ", " + kNames[1] + ", " + kNames[2] + ", " + kNames[3] + ", " + kNames[4] + ", " + kNames[5] + ")");
  std::vector<std::string_view> items[6];
  for (int i = 0; i < 6; ++i) {
    const std::string name = std::string("the ") + kNames[i] + " list";
    items[i] = RequireList(lists[i], Loc{name});
  }
  const auto& maps = items[5];
  // The number of channels is limited to MAX_MESHMAPS.
  if (maps.size() > MAX_MESHMAPS)
    Fail("map channels: " + std::to_string(maps.size()) + " channels, at most " + std::to_string(MAX_MESHMAPS));
  // This order is required: vertices before faces, faces before invisible edges and channels.
  ReadVertices(items[0], mm, m);
  ReadFaces(items[1], items[3], items[4], m);
  ReadInvisibleEdges(items[2], m);
  // Channels are numbered by position, starting at 0.
  m.setNumMaps(static_cast<int>(maps.size()));
  for (size_t mp = 0; mp < maps.size(); ++mp) ReadMapChannel(maps[mp], static_cast<int>(mp), m);
}

void ReadKnot(std::string_view item, const std::string& name, float mm, Spline3D& spline) {
  const Loc where{name};
  const auto kv = RequireList(item, where);
  if (kv.size() < 2) Fail(where + ": a knot needs a type and a position");
  // An unknown name becomes a corner knot.
  const int type = KnotTypeFromName(kv[0]);
  const Point3 p = ReadPoint(kv[1], Loc{name, std::string_view::npos, " position"}) * mm;
  if (type == KTYPE_BEZIER || type == KTYPE_BEZIER_CORNER) {
    if (kv.size() < 4) Fail(where + ": a Bezier knot needs a position, an in-handle and an out-handle");
    const Point3 in = ReadPoint(kv[2], Loc{name, std::string_view::npos, " in-handle"}) * mm;
    const Point3 out = ReadPoint(kv[3], Loc{name, std::string_view::npos, " out-handle"}) * mm;
    spline.AddKnot(SplineKnot(type, LTYPE_CURVE, p, in, out));
  } else {
    // A knot that is not Bezier uses its position for both handles.
    spline.AddKnot(SplineKnot(type, LTYPE_CURVE, p, p, p));
  }
}

void ReadShape(std::string_view text, float mm, BezierShape& shape) {
  const auto lists = RequireList(text, Loc{"the spline text"});
  if (lists.empty()) Fail("the spline text lacks its heading integer");
  // The heading must read as an int, but its value is not used.
  ReadInt(lists[0], Loc{"the spline text heading"});
  for (size_t i = 1; i < lists.size(); ++i) {
    const std::string name = "spline " + std::to_string(i);
    const Loc where{name};
    const auto parts = RequireList(lists[i], where);
    if (parts.size() < 2) Fail(where + ": needs the closed flag and a list of knots");
    Spline3D* spline = shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
    const auto knots = RequireList(parts[1], Loc{name, std::string_view::npos, " knots"});
    for (size_t k = 0; k < knots.size(); ++k)
      ReadKnot(knots[k], name + " knot " + std::to_string(k + 1), mm, *spline);
    // Closed is set only after all knots have been added.
    if (parts[0] == "true") spline->SetClosed();
  }
}

}  // namespace

std::string ToArrayString(const std::vector<std::string>& items) {
  std::string out;
  AppendList(out, items.size(), [&](size_t i) { out += items[i]; });
  return out;
}

// Splits at commas outside any nesting. Example: "#(1,[2,3],#(4,5))" gives "1", "[2,3]" and
// "#(4,5)". Text that is not a list gives no items.
std::vector<std::string_view> SplitArray(std::string_view text) {
  std::vector<std::string_view> items;
  if (!IsList(text)) return items;
  int paren = 0, bracket = 0, brace = 0;
  size_t start = 2;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    const bool last = i + 1 == text.size();
    // The final ')' ends the last item.
    if (last || (c == ',' && paren == 0 && bracket == 0 && brace == 0)) {
      // Empty items are dropped, so "#(1,,2)" gives "1" and "2".
      if (i > start) items.push_back(text.substr(start, i - start));
      start = i + 1;
      continue;
    }
    switch (c) {
      case '(': ++paren; break;
      case ')': --paren; break;
      case '[': ++bracket; break;
      case ']': --bracket; break;
      case '{': ++brace; break;
      case '}': --brace; break;
      default: break;
    }
  }
  return items;
}

std::string Point3ToString(const Point3& p) {
  std::string out;
  AppendPoint(out, p);
  return out;
}

std::string FaceToString(int a, int b, int c) {
  std::string out;
  AppendTriple(out, a, b, c);
  return out;
}

// Any code not listed is written as #corner.
const char* KnotTypeName(int code) {
  switch (code) {
    case KTYPE_AUTO: return "#smooth";
    case KTYPE_BEZIER: return "#bezier";
    case KTYPE_BEZIER_CORNER: return "#bezierCorner";
    default: return "#corner";
  }
}

int KnotTypeFromName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "#smooth") return KTYPE_AUTO;
  if (lower == "#bezier") return KTYPE_BEZIER;
  if (lower == "#beziercorner") return KTYPE_BEZIER_CORNER;
  return KTYPE_CORNER;
}

std::string WriteMeshText(const Mesh& mesh, const Matrix3& tm, float mm, bool writeMaps) {
  std::string out;
  // The reservation is an estimate; the string still grows if it falls short.
  out.reserve(static_cast<size_t>(mesh.numVerts) * 36 + static_cast<size_t>(mesh.numFaces) * 40 + 64);
  const size_t nf = static_cast<size_t>(mesh.numFaces);
  out += "#(";
  // Each vertex is transformed by tm and then divided by mm, which ReadVertices undoes by
  // multiplying by mm.
  AppendList(out, static_cast<size_t>(mesh.numVerts), [&](size_t i) { AppendPoint(out, mesh.verts[i] * tm / mm); });
  out += ',';
  AppendList(out, nf, [&](size_t j) {
    const Face& f = mesh.faces[j];
    AppendTriple(out, f.v[0] + 1LL, f.v[1] + 1LL, f.v[2] + 1LL);
  });
  out += ",#(";
  bool first = true;
  for (size_t j = 0; j < nf; ++j) {
    const Face& f = mesh.faces[j];
    // Faces with all edges visible are left out. Example: face 5 with edge 2 hidden is written as
    // "#(5,#(2))".
    if (f.getEdgeVis(0) && f.getEdgeVis(1) && f.getEdgeVis(2)) continue;
    if (!first) out += ',';
    first = false;
    out += "#(";
    AppendInt(out, j + 1);
    out += ",#(";
    bool firstEdge = true;
    for (int e = 0; e < 3; ++e) {
      if (f.getEdgeVis(e)) continue;
      if (!firstEdge) out += ',';
      firstEdge = false;
      AppendInt(out, e + 1);
    }
    out += "))";
  }
  out += "),";
  // Smoothing masks are written unsigned, matching ReadMask's range of 0 .. 0xFFFFFFFF.
  AppendList(out, nf, [&](size_t j) { AppendInt(out, static_cast<unsigned>(mesh.faces[j].smGroup)); });
  out += ',';
  AppendList(out, nf, [&](size_t j) { AppendInt(out, static_cast<int>(mesh.faces[j].getMatID())); });
  out += ',';
  // A negative map count is written as an empty list.
  AppendList(out, static_cast<size_t>(std::max(0, mesh.getNumMaps())),
             [&](size_t mp) { AppendMapChannel(out, mesh, static_cast<int>(mp), writeMaps); });
  out += ')';
  return out;
}

std::string WriteShapeText(BezierShape& shape, int heading, const Matrix3& tm, float mm) {
  std::string out = "#(";
  AppendInt(out, heading);
  for (int i = 0; i < shape.SplineCount(); ++i) {
    Spline3D& s = *shape.GetSpline(i);
    // Each spline is written as "#(closed,#(knot,...))" after the heading.
    out += s.Closed() ? ",#(true," : ",#(false,";
    AppendList(out, static_cast<size_t>(s.KnotCount()), [&](size_t kk) {
      const int k = static_cast<int>(kk);
      const int type = s.GetKnotType(k);
      out += "#(";
      out += KnotTypeName(type);
      out += ',';
      AppendPoint(out, s.GetKnotPoint(k) * tm / mm);
      // Handles are written only for the two Bezier types, matching what ReadKnot expects.
      if (type == KTYPE_BEZIER || type == KTYPE_BEZIER_CORNER) {
        out += ',';
        AppendPoint(out, s.GetInVec(k) * tm / mm);
        out += ',';
        AppendPoint(out, s.GetOutVec(k) * tm / mm);
      }
      out += ')';
    });
    out += ')';
  }
  out += ')';
  return out;
}

bool ReadMeshText(std::string_view text, float mm, Mesh& out, std::string& error) {
  try {
    // Reading goes into a fresh mesh, so out is replaced only when the whole text reads.
    Mesh m;
    ReadMesh(text, mm, m);
    out = std::move(m);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool ReadShapeText(std::string_view text, float mm, BezierShape& out, std::string& error) {
  try {
    // Reading works on a copy, so out keeps its splines when reading throws.
    BezierShape shape = out;
    shape.NewShape();
    ReadShape(text, mm, shape);
    // The cached geometry and selections are refreshed once the splines have been replaced.
    shape.InvalidateGeomCache();
    shape.UpdateSels();
    out = shape;
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace bvn
