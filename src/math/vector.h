// Vectors, affine matrices and transforms.
#pragma once

struct Vec3f {
  float x, y, z;
};
struct Vec3d {
  double x, y, z;
};
