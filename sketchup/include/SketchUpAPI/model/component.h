// Groups, component definitions and instances, layers.
#pragma once
#include "../geometry.h"
#include "defs.h"

SU_EXTERN_C_BEGIN
SU_EXPORT SUResult SUGroupCreate(SUGroupRef* group);
SU_EXPORT SUResult SUGroupSetName(SUGroupRef group, const char* name);
SU_EXPORT SUResult SUGroupGetName(SUGroupRef group, SUStringRef* name);
SU_EXPORT SUResult SUGroupSetTransform(SUGroupRef group, const SUTransformation* transform);
SU_EXPORT SUResult SUGroupGetTransform(SUGroupRef group, SUTransformation* transform);
// When the group is added to a collection, its own entities take that collection's model, so
// materials of faces filled into the group afterwards are adopted by that model.
SU_EXPORT SUResult SUGroupGetEntities(SUGroupRef group, SUEntitiesRef* entities);
SU_EXPORT SUEntityRef SUGroupToEntity(SUGroupRef group);
SU_EXPORT SUDrawingElementRef SUGroupToDrawingElement(SUGroupRef group);

SU_EXPORT SUResult SUComponentDefinitionCreate(SUComponentDefinitionRef* comp_def);
SU_EXPORT SUResult SUComponentDefinitionRelease(SUComponentDefinitionRef* comp_def);
SU_EXPORT SUResult SUComponentDefinitionSetName(SUComponentDefinitionRef comp_def, const char* name);
SU_EXPORT SUResult SUComponentDefinitionGetName(SUComponentDefinitionRef comp_def, SUStringRef* name);
SU_EXPORT SUResult SUComponentDefinitionGetEntities(SUComponentDefinitionRef comp_def, SUEntitiesRef* entities);
// SUEntitiesAddInstance refuses the instance when the target collection's parent is this
// instance's definition; otherwise the instance moves from the session into the collection, taking
// the name passed there if one is given.
SU_EXPORT SUResult SUComponentDefinitionCreateInstance(SUComponentDefinitionRef comp_def,
                                                       SUComponentInstanceRef* instance);
SU_EXPORT SUResult SUComponentInstanceRelease(SUComponentInstanceRef* instance);
SU_EXPORT SUResult SUComponentInstanceSetName(SUComponentInstanceRef instance, const char* name);
SU_EXPORT SUResult SUComponentInstanceGetName(SUComponentInstanceRef instance, SUStringRef* name);
SU_EXPORT SUResult SUComponentInstanceSetTransform(SUComponentInstanceRef instance, const SUTransformation* transform);
SU_EXPORT SUResult SUComponentInstanceGetTransform(SUComponentInstanceRef instance, SUTransformation* transform);
SU_EXPORT SUResult SUComponentInstanceGetDefinition(SUComponentInstanceRef instance, SUComponentDefinitionRef* comp_def);
SU_EXPORT SUEntityRef SUComponentInstanceToEntity(SUComponentInstanceRef instance);
SU_EXPORT SUDrawingElementRef SUComponentInstanceToDrawingElement(SUComponentInstanceRef instance);

// Every model has the default layer "Layer0"; elements without a layer are on it.
SU_EXPORT SUResult SULayerCreate(SULayerRef* layer);
SU_EXPORT SUResult SULayerRelease(SULayerRef* layer);
SU_EXPORT SUResult SULayerSetName(SULayerRef layer, const char* name);
SU_EXPORT SUResult SULayerGetName(SULayerRef layer, SUStringRef* name);
SU_EXTERN_C_END
