// The object channels the library's modifiers declare to the host.
#pragma once
#include "object.h"

// What the library's modifiers read of the object flowing up the stack (topology,
// geometry, texture coordinates, selection and its level, vertex colours) and what
// they change (all of that but the selection level).
constexpr ChannelMask kModifierChannelsUsed =
    TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL | VERTCOLOR_CHANNEL;
constexpr ChannelMask kModifierChannelsChanged = TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | SELECT_CHANNEL | VERTCOLOR_CHANNEL;
static_assert(kModifierChannelsUsed == 0xB7 && kModifierChannelsChanged == 0x97);
