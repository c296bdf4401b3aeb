/*
 * Makes, copies, frees and draws lights and spot lights, reached through the two class records at
 * the end. Copying a spot light starts with its parent's copy, so the light's own fields and its
 * animation are handled in one place; its traversal instead draws everything itself. Each
 * traversal brackets its drawing with an entering and a leaving visit and sends all strokes
 * through one IterPen. The pen keeps the first nonzero result, so the drawing helpers need no
 * checks of their own.
 */
#include "model/light.h"

#include <cmath>

#include "model/iter_pen.h"
#include "runtime/memory.h"

namespace {
ClassRecord* lightAncestors[5] = {};
ClassRecord* spotliteAncestors[6] = {};

int lightConstruct(RTC* instance) {
  static_cast<LIGHT*>(instance)->multiplier = 1.0f;
  return 0;
}

void lightDestroy(RTC* instance) { freeLightAnimation(&static_cast<LIGHT*>(instance)->animation); }

LightAnimation* copyAnimation(const LightAnimation* source) {
  LightAnimation* a = newLightAnimation();
  if (a == nullptr) return nullptr;
  a->header = source->header;
  a->lastFrame = source->lastFrame;
  a->currentC = source->currentC;
  a->currentD = source->currentD;
  for (int i = 0; i < 4; ++i) a->currentColour[i] = source->currentColour[i];
  // The lists are duplicated in turn and the first failure stops the chain. Lists not reached are
  // still empty from the zeroed allocation, so one call frees whatever was made; it also nulls
  // `a`, which is how the return below reports the failure.
  if (!DuplicateKeyList(a->listC, source->listC) || !DuplicateKeyList(a->listD, source->listD) ||
      !DuplicateKeyList(a->colours, source->colours)) {
    freeLightAnimation(&a);
  }
  return a;
}

int lightCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &LIGHT_class) != 0) return kOutOfMemory;
  const LIGHT* s = static_cast<const LIGHT*>(source);
  LIGHT* d = static_cast<LIGHT*>(destination);
  // The destination's old animation must go before the pointer is overwritten, or it would leak.
  // If the copy then fails, the pointer is null rather than dangling, and the fields set below
  // keep their earlier values.
  freeLightAnimation(&d->animation);
  if (s->animation != nullptr && (d->animation = copyAnimation(s->animation)) == nullptr) {
    return kOutOfMemory;
  }
  for (int i = 0; i < 4; ++i) d->rgba[i] = s->rgba[i];
  d->position = s->position;
  d->off = s->off;
  d->multiplier = s->multiplier;
  return 0;
}

int spotliteCopyTo(DBOBJ* source, DBOBJ* destination) {
  if (callParentCopy(source, destination, &SPOTLITE_class) != 0) return kOutOfMemory;
  const SPOTLITE* s = static_cast<const SPOTLITE*>(source);
  SPOTLITE* d = static_cast<SPOTLITE*>(destination);
  d->target = s->target;
  d->s1 = s->s1;
  d->s2 = s->s2;
  d->s3 = s->s3;
  return 0;
}

void star(IterPen& pen, const Vec3d& p, bool extents) {
  // Pixel offsets have no size in model units, so extents get the bare point. Otherwise the marker
  // is an upright cross 8 pixels across with a diagonal one of 6 by 6 pixels.
  if (extents) {
    pen.move(p);
    return;
  }
  pen.move(p, -4, 0);
  pen.line(p, 4, 0);
  pen.move(p, 0, -4);
  pen.line(p, 0, 4);
  pen.move(p, -3, -3);
  pen.line(p, 3, 3);
  pen.move(p, -3, 3);
  pen.line(p, 3, -3);
}

// The radius of the cone's circle at distance d for a half-angle cosine.
double coneRadius(double d, double cosine) {
  // The clamp keeps a rounded cosine such as 1.0000001 from turning acos into NaN. With d = 10, a
  // cosine of 0.5 gives 60 degrees and a radius of about 17.3; a cosine of 0 gives about 1000
  // after the step back from the right angle; a negative cosine gives a negative radius.
  double a = std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
  if (a == kPi / 2) a = kPi / 2 - 0.01;  // a right angle would make the radius infinite
  const double radius = d * std::tan(a);
  // Tested before the clamp, because fmin ignores a NaN and would return the full kMaxConeRadius.
  if (std::isnan(radius)) return 0.0;
  return std::fmax(-kMaxConeRadius, std::fmin(kMaxConeRadius, radius));
}

// A closed 16-point circle around the target; with `spokes`, lines from the light to every
// second point.
void circle(IterPen& pen, const SPOTLITE* s, const Vec3f& a, const Vec3f& b, double radius,
            bool spokes) {
  Vec3d points[16];
  for (int k = 0; k < 16; ++k) {
    // Steps of 22.5 degrees in the plane of a and b: k = 0 lies along a, k = 4 along b.
    const double angle = k * kPi / 8;
    const double ca = std::cos(angle) * radius, sb = std::sin(angle) * radius;
    points[k] = {s->target.x + a.x * ca + b.x * sb, s->target.y + a.y * ca + b.y * sb,
                 s->target.z + a.z * ca + b.z * sb};
  }
  pen.move(points[0]);
  // Runs to 16 so that the last line, to points[16 % 16], closes the circle.
  for (int k = 1; k <= 16; ++k) pen.line(points[k % 16]);
  if (!spokes) return;
  const Vec3d position = ToVec3d(s->position);
  for (int k = 0; k < 16; k += 2) {
    pen.move(position);
    pen.line(points[k]);
  }
}

int lightTraverse(object* entity, ITERBASE* iterator) {
  LIGHT* l = static_cast<LIGHT*>(entity);
  int r = iterVisit(iterator, l, 1, 0);
  // A nonzero entering result skips the drawing, but the leaving visit still takes place and
  // decides what is returned.
  if (r != 0) return iterVisit(iterator, l, 0, r);
  IterPen pen{iterator};
  star(pen, ToVec3d(l->position), (iterator->mode & kIterExtents) != 0);
  return iterVisit(iterator, l, 0, pen.r);
}

int spotliteTraverse(object* entity, ITERBASE* iterator) {
  SPOTLITE* s = static_cast<SPOTLITE*>(entity);
  int r = iterVisit(iterator, s, 1, 0);
  if (r != 0) return iterVisit(iterator, s, 0, r);
  const bool extents = (iterator->mode & kIterExtents) != 0;
  IterPen pen{iterator};
  const Vec3d position = ToVec3d(s->position), target = ToVec3d(s->target);
  star(pen, position, extents);
  if (extents) {
    pen.move(target);
  } else {
    pen.move(target, -3, -3);
    pen.line(target, 3, 3);
    pen.move(target, -3, 3);
    pen.line(target, 3, -3);
  }
  // The axis and the circles are in model coordinates, so unlike the markers they are handed over
  // in full for extents too.
  pen.move(position);
  pen.line(target);
  Vec3f a, b;
  const double d = OrthonormalFrame(s->position, s->target, a, b);
  const double hotspot = coneRadius(d, s->s2);
  const double falloff = coneRadius(d, s->s3);
  circle(pen, s, a, b, hotspot, true);
  // Equal radii, for instance when both reach the limit of 30000, would only draw the same circle
  // twice.
  if (falloff != hotspot) circle(pen, s, a, b, falloff, false);
  return iterVisit(iterator, s, 0, pen.r);
}

}  // namespace

ClassRecord LIGHT_class = {-4,
                           sizeof(LIGHT),
                           "LIGHT",
                           &object_class,
                           lightAncestors,
                           lightConstruct,
                           lightDestroy,
                           nullptr,
                           nullptr,
                           nullptr,
                           {SetStringFn(dbobjSetString), nullptr, CopyToFn(lightCopyTo),
                            UpdateExtentsFn(objectUpdateExtents), TraverseFn(lightTraverse)}};
// No constructor or destructor of its own: what a spot light adds to LIGHT is plain values that
// own nothing.
ClassRecord SPOTLITE_class = {-5,
                              sizeof(SPOTLITE),
                              "SPOTLITE",
                              &LIGHT_class,
                              spotliteAncestors,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              {SetStringFn(dbobjSetString), nullptr, CopyToFn(spotliteCopyTo),
                               UpdateExtentsFn(objectUpdateExtents), TraverseFn(spotliteTraverse)}};

LightAnimation* newLightAnimation() {
  auto* a = static_cast<LightAnimation*>(rtAlloc(sizeof(LightAnimation)));
  if (a != nullptr) a->lastFrame = -1;
  return a;
}

// Accepts a pointer to null, so callers need not test for a light without animation. The key lists
// live inside the block and must be freed before it.
void freeLightAnimation(LightAnimation** animation) {
  if (*animation == nullptr) return;
  FreeKeyList((*animation)->listC);
  FreeKeyList((*animation)->listD);
  FreeKeyList((*animation)->colours);
  rtFree(*animation);
  *animation = nullptr;
}
