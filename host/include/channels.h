// Channels of an object in the pipeline (what a modifier reads and changes), as masks
// and as bit numbers.
#pragma once
#include "maxtypes.h"

// Holds an OR of the *_CHANNEL bits below.
typedef ULONG ChannelMask;

#define TOPO_CHANNEL (1u << 0)
#define GEOM_CHANNEL (1u << 1)
#define TEXMAP_CHANNEL (1u << 2)
#define MTL_CHANNEL (1u << 3)
#define SELECT_CHANNEL (1u << 4)
#define SUBSEL_TYPE_CHANNEL (1u << 5)
#define DISP_ATTRIB_CHANNEL (1u << 6)
#define VERTCOLOR_CHANNEL (1u << 7)
#define GFX_DATA_CHANNEL (1u << 8)
#define DISP_APPROX_CHANNEL (1u << 9)
#define TM_CHANNEL (1u << 10)
#define EXTENSION_CHANNEL (1u << 13)
#define GLOBMTL_CHANNEL (1u << 31)
// Everything except TM_CHANNEL and GLOBMTL_CHANNEL.
#define OBJ_CHANNELS (TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL | TEXMAP_CHANNEL | MTL_CHANNEL | \
                      SUBSEL_TYPE_CHANNEL | DISP_ATTRIB_CHANNEL | VERTCOLOR_CHANNEL | GFX_DATA_CHANNEL | \
                      DISP_APPROX_CHANNEL | EXTENSION_CHANNEL)
// The object channels plus the transform and global material bits.
#define ALL_CHANNELS (OBJ_CHANNELS | TM_CHANNEL | GLOBMTL_CHANNEL)

// Numbers count the object channels 0 to 10; TM and GLOBMTL have no number.
#define TOPO_CHAN_NUM 0
#define GEOM_CHAN_NUM 1
#define TEXMAP_CHAN_NUM 2
#define MTL_CHAN_NUM 3
#define SELECT_CHAN_NUM 4
#define SUBSEL_TYPE_CHAN_NUM 5
#define DISP_ATTRIB_CHAN_NUM 6
#define VERT_COLOR_CHAN_NUM 7
#define GFX_DATA_CHAN_NUM 8
#define DISP_APPROX_CHAN_NUM 9
// Number 10 although its mask is bit 13, so a mask cannot be made by shifting 1 by the number.
#define EXTENSION_CHAN_NUM 10
// One past EXTENSION_CHAN_NUM.
#define NUM_OBJ_CHANS 11
