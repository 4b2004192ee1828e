// The roof tile layout on small roofs with known answers: column and row counts, tile
// roles, lifts, ridges, walls, merged faces, flat slopes and tiles that cannot be cut.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engines/tile_layout.h"
#include "tile_fixtures.h"

using namespace tiletest;

namespace {

enum Material : MtlID { kCap = 1, kPan = 2, kEave = 3, kDrip = 4, kRidge = 5 };

struct Tiled {
  bvn::Status status;
  bvn::TileReport report;
  MNMesh result;
  std::vector<Piece> pieces;
  int Placed() const {
    return report.tiles + report.clippedTiles + report.droppedTiles + report.unclippedTiles;
  }
  int Count(MtlID material) const {
    int n = 0;
    for (const Piece& p : pieces) n += p.material == material;
    return n;
  }
};

Tiled Tiling(MNMesh roof, const bvn::TileMeshes& tiles, const bvn::TileParams& params = {}) {
  Tiled run;
  run.status = bvn::BuildTiles(roof, tiles, params, {}, &run.report);
  run.result = std::move(roof);
  run.pieces = Pieces(run.result);
  return run;
}

// Every point of the result within the slope's solid, give or take tolerance: across
// the slope between its sides, along it from the eave's overhang to its top, and above
// its plane by no more than the solid's height.
void ExpectInsideSlope(const Tiled& run, const Slope& s, float up, float overhang) {
  const float tolerance = 1e-3f;
  for (const Piece& piece : run.pieces)
    for (const Point3& p : piece.points) {
      EXPECT_GE(p.x, -tolerance);
      EXPECT_LE(p.x, s.width + tolerance);
      float along = s.Up() % p;
      EXPECT_GE(along, -overhang - tolerance);
      EXPECT_LE(along, s.Length() + tolerance);
      EXPECT_LE(s.Normal() % p, up + tolerance);
    }
}

// Whole-width pieces' centres across the slope, rounded to millimetres.
std::set<int> FullColumns(const Tiled& run, float width) {
  std::set<int> xs;
  for (const Piece& p : run.pieces)
    if (std::fabs(p.box.Max().x - p.box.Min().x - width) < 1e-3f)
      xs.insert(int(std::lround((p.box.Min().x + p.box.Max().x) / 2 * 1000)));
  return xs;
}

TEST(TileLayout, FlatRectangleSlopeColumnsAndRows) {
  Slope s;  // 1.05 wide, 1.3 long
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap);
  Tiled run = Tiling(OneSlopeRoof(s), {&cap});
  ASSERT_TRUE(run.status.ok()) << run.status.detail;
  // n = trunc(1.05 / 0.2) = 5: six columns from 0.025 in steps of 0.2; 1.3 / 0.3 = 4.33
  // rows, so rows 0 to 5 (row 5 starts past the top and is cut away whole).
  EXPECT_EQ(run.Placed(), 6 * 6);
  EXPECT_EQ(run.report.tiles, 4 * 4);        // inner columns, rows 0 to 3
  EXPECT_EQ(run.report.droppedTiles, 6);     // row 5
  EXPECT_EQ(run.report.clippedTiles, 14);    // the two side columns and the inner row 4
  EXPECT_EQ(run.report.slopes, 1);
  EXPECT_EQ(FullColumns(run, 0.2f), (std::set<int>{225, 425, 625, 825}));
  ExpectInsideSlope(run, s, 3 * 0.05f, 0.0f);
  // Rows are 0.3 apart up the slope from the eave (the first held a thousandth of the
  // column up from its very end).
  std::set<int> starts;
  for (const Piece& p : run.pieces)
    if (std::lround((p.box.Min().x + p.box.Max().x) / 2 * 1000) == 425)
      starts.insert(int(std::lround(Extent(p, s.Up()).first * 1000)));
  EXPECT_EQ(starts, (std::set<int>{1, 300, 600, 900, 1200}));
}

TEST(TileLayout, PanAndCapColumnsAlternateAndOnlyCapsAreLifted) {
  Slope s;
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap), pan = Tile(0.3f, 0.3f, 0.04f, kPan);
  bvn::TileParams p;
  p.capOfs = 50;
  Tiled run = Tiling(OneSlopeRoof(s), {&cap, &pan}, p);
  ASSERT_TRUE(run.status.ok());
  // Pitch (0.2 + 0.3) / 2 = 0.25: five columns from 0.025, pan first.
  std::map<int, std::set<MtlID>> byColumn;
  for (const Piece& piece : run.pieces) {
    float x = (piece.box.Min().x + piece.box.Max().x) / 2;
    if (piece.box.Max().x - piece.box.Min().x < 0.19f) continue;  // cut at a side
    byColumn[int(std::lround((x - 0.025f) / 0.25f))].insert(piece.material);
    float lift = Extent(piece, s.Normal()).first;
    if (Extent(piece, s.Up()).second > s.Length() - 1e-3f) continue;  // cut at the top
    EXPECT_NEAR(lift, piece.material == kCap ? 0.025f : 0.0f, 1e-4f);
  }
  for (auto& [column, materials] : byColumn)
    EXPECT_EQ(materials, (std::set<MtlID>{column % 2 == 0 ? kPan : kCap})) << column;
  EXPECT_EQ(byColumn.size(), 3u);  // columns 1 to 3 are whole; 0 and 4 are cut at the sides
}

TEST(TileLayout, HShapedPavementLaysCapsWhereColumnAndRowParityDiffer) {
  Slope s;
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap), pan = Tile(0.3f, 0.3f, 0.04f, kPan);
  bvn::TileParams p;
  p.hshaped = true;
  Tiled run = Tiling(OneSlopeRoof(s), {&cap, &pan, nullptr, &pan, &pan}, p);
  ASSERT_TRUE(run.status.ok());
  // Pitch 0.1: eleven columns; rows 0 to 5, half of them in each column.
  EXPECT_EQ(run.Placed(), 11 * 3);
  EXPECT_EQ(run.Count(kPan), 0);
  // Column 1 (x = 0.125) holds rows 0, 2, 4.
  std::set<int> starts;
  for (const Piece& piece : run.pieces)
    if (std::fabs(piece.box.Min().x - 0.025f) < 1e-3f && std::fabs(piece.box.Max().x - 0.225f) < 1e-3f)
      starts.insert(int(std::lround(Extent(piece, s.Up()).first * 1000)));
  EXPECT_EQ(starts, (std::set<int>{1, 600, 1200}));
}

TEST(TileLayout, TwoSlopesMeetingAtARidgeGetRidgeTilesAlongIt) {
  Slope s;
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap), ridge = Tile(0.2f, 0.25f, 0.1f, kRidge);
  struct Case {
    const char* name;
    const MNMesh* ridge;
    bool smooth;
    DWORD group1, group2;
    int ridgeTiles;
    float from;  // the ridge runs from x = 1.05 towards 0
  };
  // ceil(1.05 / 0.25) = 5 tiles: rigid ones 0.21 apart, so the last runs on past x = 0;
  // bent ones stretched to cover the line exactly.
  const Case cases[] = {
      {"rigid", &ridge, false, 1, 2, 5, -0.04f},
      {"bent", &ridge, true, 1, 2, 5, 0.0f},
      {"no ridge tile", nullptr, false, 1, 2, 0, 0.0f},
      {"groups from the crease", &ridge, false, 0, 0, 5, -0.04f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bvn::TileParams p;
    p.ridgeSmth = c.smooth;
    Tiled run = Tiling(GableRoof(s, c.group1, c.group2), {&cap, nullptr, c.ridge}, p);
    ASSERT_TRUE(run.status.ok());
    EXPECT_EQ(run.report.slopes, 2);
    EXPECT_EQ(run.report.ridgeTiles, c.ridgeTiles);
    EXPECT_EQ(run.Count(kRidge), c.ridgeTiles);
    Box3 ridgeBox;
    for (const Piece& piece : run.pieces)
      if (piece.material == kRidge) ridgeBox += piece.box;
    if (c.ridgeTiles == 0) continue;
    EXPECT_NEAR(ridgeBox.Min().x, c.from, 1e-4f);
    EXPECT_NEAR(ridgeBox.Max().x, s.width, 1e-4f);
    EXPECT_NEAR(ridgeBox.Min().y, s.run - 0.1f, 1e-4f);
    EXPECT_NEAR(ridgeBox.Max().y, s.run + 0.1f, 1e-4f);
    EXPECT_NEAR(ridgeBox.Min().z, s.rise, 1e-4f);
  }
}

TEST(TileLayout, WallsAndDownwardFacesNeverReceiveTiles) {
  Slope s;
  MNMesh roof = OneSlopeRoof(s);
  AddQuad(roof, Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, -1.0f), Point3(s.width, 0.0f, -1.0f), Point3(s.width, 0.0f, 0.0f));  // wall
  AddQuad(roof, Point3(0.0f, 0.0f, -1.0f), Point3(0.0f, s.run, -1.0f), Point3(s.width, s.run, -1.0f), Point3(s.width, 0.0f, -1.0f));  // floor facing down
  roof.FillInMesh();
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap);
  Tiled run = Tiling(std::move(roof), {&cap});
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.report.slopes, 1);
  EXPECT_EQ(run.report.skippedSlopes, 0);
  EXPECT_EQ(run.Placed(), 36);
  for (const Piece& piece : run.pieces) EXPECT_GT(piece.box.Min().z, -0.2f);
}

TEST(TileLayout, FacesWithinATenthOfADegreeAreOneSlope) {
  Slope s;
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap);
  Tiled plain = Tiling(OneSlopeRoof(s), {&cap});
  // The same slope in two faces, the right one turned 0.05 degrees about the split.
  MNMesh split;
  const float bend = std::tan(0.05f * 3.14159265f / 180.0f) * 0.55f;
  split.NewVert(Point3(0.0f, 0.0f, 0.0f));
  split.NewVert(Point3(0.5f, 0.0f, 0.0f));
  split.NewVert(Point3(s.width, 0.0f, bend));
  split.NewVert(Point3(s.width, s.run, s.rise + bend));
  split.NewVert(Point3(0.5f, s.run, s.rise));
  split.NewVert(Point3(0.0f, s.run, s.rise));
  split.NewQuad(0, 1, 4, 5, 1);
  split.NewQuad(1, 2, 3, 4, 1);
  split.FillInMesh();
  Tiled merged = Tiling(std::move(split), {&cap});
  ASSERT_TRUE(merged.status.ok());
  EXPECT_EQ(merged.report.tiles, plain.report.tiles);
  EXPECT_EQ(merged.report.clippedTiles, plain.report.clippedTiles);
  EXPECT_EQ(merged.report.droppedTiles, plain.report.droppedTiles);
}

TEST(TileLayout, EaveAndDripTilesStartTheirColumns) {
  Slope s;
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap), pan = Tile(0.3f, 0.3f, 0.04f, kPan);
  // Eave and drip tiles hang 0.1 over the eave; their length is their box's top y.
  MNMesh eave = TileBox(Point3(-0.1f, -0.1f, 0.0f), Point3(0.1f, 0.15f, 0.05f), kEave);
  MNMesh drip = TileBox(Point3(-0.15f, -0.1f, 0.0f), Point3(0.15f, 0.2f, 0.04f), kDrip);
  Tiled run = Tiling(OneSlopeRoof(s), {&cap, &pan, nullptr, &eave, &drip});
  ASSERT_TRUE(run.status.ok());
  std::map<MtlID, std::set<int>> startsInColumn;  // starts up the slope in the columns at 0.275 and 0.525
  for (const Piece& piece : run.pieces) {
    float x = (piece.box.Min().x + piece.box.Max().x) / 2;
    if (std::fabs(x - 0.275f) > 1e-3f && std::fabs(x - 0.525f) > 1e-3f) continue;
    startsInColumn[piece.material].insert(int(std::lround(Extent(piece, s.Up()).first * 1000)));
  }
  EXPECT_EQ(startsInColumn[kEave], (std::set<int>{-99}));  // held a thousandth up the column
  EXPECT_EQ(startsInColumn[kDrip], (std::set<int>{-99}));
  EXPECT_EQ(*startsInColumn[kCap].begin(), 150);  // after the eave tile's length
  EXPECT_EQ(*startsInColumn[kPan].begin(), 200);  // after the drip tile's length
  ExpectInsideSlope(run, s, 3 * 0.05f, 0.1f);
}

TEST(TileLayout, FlatSlopeTakesItsEaveFromItsLongestLevelEdge) {
  MNMesh roof;
  AddQuad(roof, Point3(0.0f, 0.0f, 0.3f), Point3(1.45f, 0.0f, 0.3f), Point3(1.45f, 1.05f, 0.3f), Point3(0.0f, 1.05f, 0.3f));
  roof.FillInMesh();
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap);
  Tiled run = Tiling(std::move(roof), {&cap});
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.report.slopes, 1);
  EXPECT_GT(run.report.tiles, 0);
  // Columns run across the long edge: tiles 0.3 long lie along y.
  for (const Piece& piece : run.pieces) {
    EXPECT_NEAR(piece.box.Min().z, 0.3f, 1e-4f);
    EXPECT_GE(piece.box.Min().x, -1e-3f);
    EXPECT_LE(piece.box.Max().x, 1.45f + 1e-3f);
    EXPECT_GE(piece.box.Min().y, -1e-3f);
    EXPECT_LE(piece.box.Max().y, 1.05f + 1e-3f);
    if (piece.box.Max().x - piece.box.Min().x > 0.199f && piece.box.Max().y - piece.box.Min().y > 0.299f) {
      EXPECT_NEAR(piece.box.Max().y - piece.box.Min().y, 0.3f, 1e-4f);
    }
  }
}

TEST(TileLayout, TileThatCannotBeCutIsPlacedWhole) {
  Slope s;
  // An open tile: a sheet the boolean cannot take.
  MNMesh sheet;
  AddQuad(sheet, Point3(-0.1f, 0.0f, 0.01f), Point3(0.1f, 0.0f, 0.01f), Point3(0.1f, 0.3f, 0.01f), Point3(-0.1f, 0.3f, 0.01f), 0);
  sheet.FillInMesh();
  Tiled run = Tiling(OneSlopeRoof(s), {&sheet});
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.report.tiles, 16);
  EXPECT_EQ(run.report.unclippedTiles, 20);
  EXPECT_EQ(int(run.pieces.size()), 36);
}

TEST(TileLayout, BadInputLeavesTheRoofAsItWas) {
  MNMesh cap = Tile(0.2f, 0.3f, 0.05f, kCap), empty;
  bvn::TileParams scaleTooLarge;
  scaleTooLarge.scale = 20;
  struct Case {
    const char* name;
    bvn::TileMeshes tiles;
    bvn::TileParams params;
    bvn::StatusCode code;
  };
  const Case cases[] = {
      {"no cap", {}, {}, bvn::StatusCode::InvalidParameter},
      {"empty cap", {&empty}, {}, bvn::StatusCode::DegenerateInput},
      {"scale", {&cap}, scaleTooLarge, bvn::StatusCode::InvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh roof = OneSlopeRoof(Slope());
    EXPECT_EQ(bvn::BuildTiles(roof, c.tiles, c.params).code, c.code);
    EXPECT_EQ(roof.numf, 1);
    EXPECT_EQ(roof.numv, 4);
  }
}

}  // namespace
