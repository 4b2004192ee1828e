// The model API: everything a program needs to build, save and read SketchUp models.
#pragma once
#include "color.h"
#include "common.h"
#include "geometry.h"
#include "initialize.h"
#include "model/component.h"
#include "model/defs.h"
#include "model/entities.h"
#include "model/geometry_input.h"
#include "model/material.h"
#include "model/model.h"
#include "model/settings.h"
#include "unicodestring.h"
