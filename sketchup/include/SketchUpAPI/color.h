/*
 * An RGBA colour as four bytes, one per channel, each 0 to 255.
 */
#pragma once
#include <stdint.h>

typedef unsigned char SUByte;
struct SUColor {
  SUByte red, green, blue, alpha;
};
typedef struct SUColor SUColor;
