// Covers a roof with tiles: the roof's slopes (told apart by smoothing groups) are laid in
// columns from the eave up, tiles are stacked along each column and cut back at the
// slope's border, and the lines where two slopes meet get ridge tiles.
#pragma once
#include <functional>

#include "engines/status.h"
#include "mnmesh.h"

namespace bvn {

// The tile modifier's parameters. Percentages are plain numbers (50 means half).
struct TileParams {
  float embedH = 0.0f;    // how far neighbouring columns overlap, % of the tile width (0..100)
  float embedV = 0.0f;    // how far rows overlap, % of the tile length (0..100)
  float capOfs = 0.0f;    // cap tiles lifted by this % of their height (0..100)
  float ridgeEmb = 0.0f;  // ridge tiles overlap by this % of their length (0..50)
  float ridgeOfs = 0.0f;  // ridge tiles lifted by this % of their height (0..100)
  float scale = 1.0f;     // every tile scaled by this factor (0.1..10)
  bool ridgeSmth = false;  // ridge tiles bent along the ridge line instead of laid rigid
  bool hshaped = false;    // cap tiles alone, half pitch, in a chequered pattern
};

// The picked tiles, each in its scene orientation around its own pivot; null when the
// role is empty. The cap tile is required.
struct TileMeshes {
  const MNMesh* cap = nullptr;
  const MNMesh* pan = nullptr;
  const MNMesh* ridge = nullptr;
  const MNMesh* eave = nullptr;
  const MNMesh* drip = nullptr;
};

// What a layout did, for the debug line and the tests.
struct TileReport {
  int slopes = 0;          // slopes that received tiles
  int skippedSlopes = 0;   // slopes without a single eave line (flat or broken outline)
  int tiles = 0;           // tiles placed whole
  int clippedTiles = 0;    // edge tiles cut back by the slope's solid
  int droppedTiles = 0;    // edge tiles wholly outside their slope
  int unclippedTiles = 0;  // edge tiles placed whole because the cut could not be made
  int ridgeTiles = 0;
};

// Fraction of the work done so far, 0 to 1.
using TileProgress = std::function<void(float)>;

// roof: the roof surface in the object's space; faces whose normal is horizontal or points
// down are walls and go. On success roof holds only the tiles. A missing cap tile, a cap
// tile without faces or a parameter out of range leave the roof as it was and say why.
// A slope facing straight up has no eave direction: it gets its eave along its longest
// horizontal border edge, and no tiles when it has none.
Status BuildTiles(MNMesh& roof, const TileMeshes& tiles, const TileParams& params,
                  const TileProgress& progress = {}, TileReport* report = nullptr);

}  // namespace bvn
