// Lights (class LIGHT) and spot lights (class SPOTLITE). They hand small markers to iterators
// and so take part in extents; the renderer's scene-light mode (gl/scene_lights.h) lights meshes
// with them.
//
// Ownership: a light owns its light animation (stored and copied, never evaluated). A new light
// is black, at the origin, on, with multiplier 1 and without animation. Copies fail with 8 when
// out of memory.
#pragma once
#include <cstdint>

#include "math/keys.h"
#include "model/entity.h"

struct LightAnimation {
  int32_t header;
  int32_t lastFrame;  // -1 when made
  KeyList<ValueKey> listC;
  float currentC;
  KeyList<ValueKey> listD;
  float currentD;
  KeyList<ColourKey> colours;
  float currentColour[4];
};

struct LIGHT : object {
  float rgba[4];  // red, green, blue (0 to 1) and a fourth value
  Vec3f position;
  LightAnimation* animation;  // owned, or null
  // What a 3D Studio scene says of the light besides its colour (drawings keep the defaults):
  int32_t off;       // nonzero: switched off, it lights nothing
  float multiplier;  // the light's colour is multiplied by it when it lights (1 unless stored)
};

struct SPOTLITE : LIGHT {
  Vec3f target;
  float s1;  // stored, not used
  float s2;  // cosine of half the hotspot angle
  float s3;  // cosine of half the falloff angle
};

extern ClassRecord LIGHT_class;
extern ClassRecord SPOTLITE_class;

// A zeroed animation with last frame -1; null when out of memory.
LightAnimation* newLightAnimation();
// Frees the three key arrays and the animation; sets *animation to null.
void freeLightAnimation(LightAnimation** animation);

// The largest cone radius a spot light hands over, either way.
constexpr double kMaxConeRadius = 30000.0;
