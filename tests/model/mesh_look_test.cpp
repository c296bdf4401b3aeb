// The clamps of a mesh's surface before it is drawn or exported, and its material values.
#include "model/mesh_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/surface.h"

namespace {

struct SurfaceDeleter {
  void operator()(SurfaceRecord* s) const { freeSurface(&s); }
};

TEST(SceneSurface, ClampsInPlace) {
  struct Case {
    const char* what;
    float SurfaceRecord::*field;
    float value, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"specular above 1", &SurfaceRecord::specular, 1.5f, 1.0f},
      {"specular negative", &SurfaceRecord::specular, -0.25f, 0.0f},
      {"specular NaN", &SurfaceRecord::specular, nan, 0.0f},
      {"ambient above 1", &SurfaceRecord::ambient, 3.0f, 1.0f},
      {"ambient kept", &SurfaceRecord::ambient, 0.5f, 0.5f},
      {"shininess 250", &SurfaceRecord::shininess, 250.0f, 100.0f},
      {"shininess negative", &SurfaceRecord::shininess, -1.0f, 0.0f},
      {"shininess kept", &SurfaceRecord::shininess, 99.5f, 99.5f},
      {"transparency 0.1 is opaque", &SurfaceRecord::transparency, 0.1f, 0.0f},
      {"transparency 0.95", &SurfaceRecord::transparency, 0.95f, 0.9f},
      {"transparency 0.2 kept", &SurfaceRecord::transparency, 0.2f, 0.2f},
      {"transparency negative", &SurfaceRecord::transparency, -0.5f, 0.0f},
      {"transparency NaN", &SurfaceRecord::transparency, nan, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
    ASSERT_NE(s, nullptr);
    (*s).*c.field = c.value;
    ClampSurface(s.get());
    EXPECT_EQ((*s).*c.field, c.expected);
  }
}

TEST(SceneSurface, ColourClampKeepsNegativeZero) {
  std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
  s->colour[0] = -0.0f;  // the sign bit alone does not make a value negative
  s->colour[1] = -1e-30f;
  s->colour[2] = 7.0f;
  ClampSurface(s.get());
  EXPECT_TRUE(std::signbit(s->colour[0]));
  EXPECT_EQ(s->colour[1], 0.0f);
  EXPECT_FALSE(std::signbit(s->colour[1]));
  EXPECT_EQ(s->colour[2], 1.0f);
}

TEST(SceneSurface, MaterialValues) {
  std::unique_ptr<SurfaceRecord, SurfaceDeleter> s(newSurface());
  s->colour[0] = 0.5f;
  s->colour[1] = 0.25f;
  s->colour[2] = 1.0f;
  s->ambient = 0.5f;
  s->specular = 0.3f;
  s->shininess = 250.0f;
  s->transparency = 0.95f;
  ClampSurface(s.get());
  const MeshMaterial m = MaterialOf(*s);
  EXPECT_TRUE(m.transparent);
  EXPECT_FLOAT_EQ(m.diffuse[3], 1.0f - 0.9f);  // 0.95 is drawn with alpha 0.1
  EXPECT_EQ(m.diffuse[1], 0.25f);
  EXPECT_EQ(m.specular[0], 0.3f);
  EXPECT_EQ(m.specular[3], 1.0f);
  EXPECT_EQ(m.emission[0], 0.25f);
  EXPECT_EQ(m.emission[2], 0.5f);
  EXPECT_EQ(m.emission[3], 1.0f);
  EXPECT_EQ(m.shininess, 100.0f);
  s->transparency = 0.1f;
  ClampSurface(s.get());
  EXPECT_FALSE(MaterialOf(*s).transparent);
  EXPECT_EQ(MaterialOf(*s).diffuse[3], 1.0f);
}

}  // namespace
