// A node's transform as glTF writes it (translation, rotation quaternion, scale) from one of the
// model's affine matrices (row vectors on the left, math/matrix.h).
#pragma once

struct Matrix43;

struct Transform {
  double translation[3];
  double rotation[4];  // x, y, z, w; unit length
  double scale[3];
};

// The matrix taken apart as scaling, then rotation, then translation. The scale factors are the
// lengths of the matrix's rows (a mirror makes the last one negative); a shear, which these three
// cannot express, is dropped. Non-finite entries give the identity.
Transform TransformOfMatrix(const Matrix43& m);
