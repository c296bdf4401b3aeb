/* The driver's floor for a scene's frame: a minimal program that draws the vertex and index
 * buffers the renderer would upload (written by bench/draw_buffers_dump) in a 1280 x 720 GLX
 * window with plain OpenGL 1.5 calls, the camera swinging to and fro about the scene's top view
 * as the window benchmark's drag swings it, and prints the mean frame of each variant of the
 * drawing state, so that what the renderer's frame costs beyond the driver's own shows:
 *
 *   floor        the light kit as the renderer sets it (four directional lights, ambient 0.25),
 *                one-sided lighting, one glMaterial set and one glDrawElements per mesh
 *   two-sided    two-sided lighting (the renderer's default)
 *   one light    one light instead of four (the headlight), one-sided
 *   no specular  the floor with black specular colours
 *   normalize    the floor with GL_NORMALIZE on
 *   short index  the floor with 16-bit indices (meshes of fewer than 65,536 vertices)
 *   unlit        lighting off: vertex transformation and rasterisation alone
 *   cleared      only the clear and the swap
 *   culled       unlit, every triangle culled (front and back): the vertices' work alone
 *   lit culled   the same, lit by the floor's lights
 *   two culled   the same, lit two-sided as the renderer lights
 *   list material  two-sided, each mesh's material set by calling a display list that holds it
 *   toggled      two-sided, the client arrays enabled and disabled and the buffers unbound
 *                around each mesh's draw
 *   lists        both: each mesh drawn as the renderer draws it
 *
 *   gl_floor BUFFERS [FRAMES] [VARIANT...]      (under X: DISPLAY, e.g. Xvfb with openbox)
 *
 * Each variant draws FRAMES frames (default 60) after 5 unmeasured ones; each frame is swapped,
 * the last is waited for. Printed per frame: the time, the processor time of every thread (the
 * rasteriser's included) and of the drawing thread alone (steadier than the time on a loaded
 * machine). Built by CMake next to the other benchmarks (bench/CMakeLists.txt). */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kWidth = 1280, kHeight = 720 };

struct Mesh {
  float material[17]; /* diffuse, ambient, specular, emission (4 each), shininess */
  uint32_t vertexCount, indexCount;
  float* vertices;
  uint32_t* indices;
  GLuint vertexBuffer, indexBuffer, shortBuffer, list;
};

struct Scene {
  uint32_t count;
  double modelView[16], distance, fov;
  struct Mesh* meshes;
};

struct Variant {
  const char* name;
  int twoSided, lists, lights, specular, normalize, shortIndices, lit, draw, culled;
};

static const struct Variant kVariants[] = {
    /* name          two-sided lists lights specular normalize short lit draw culled */
    {"floor", 0, 0, 4, 1, 0, 0, 1, 1, 0},      {"two-sided", 1, 0, 4, 1, 0, 0, 1, 1, 0},
    {"one light", 0, 0, 1, 1, 0, 0, 1, 1, 0},  {"no specular", 0, 0, 4, 0, 0, 0, 1, 1, 0},
    {"normalize", 0, 0, 4, 1, 1, 0, 1, 1, 0},  {"short index", 0, 0, 4, 1, 0, 1, 1, 1, 0},
    {"unlit", 0, 0, 4, 1, 0, 0, 0, 1, 0},      {"cleared", 0, 0, 4, 1, 0, 0, 1, 0, 0},
    {"culled", 0, 0, 4, 1, 0, 0, 0, 1, 1},     {"lit culled", 0, 0, 4, 1, 0, 0, 1, 1, 1},
    {"two culled", 1, 0, 4, 1, 0, 0, 1, 1, 1}, {"list material", 1, 1, 4, 1, 0, 0, 1, 1, 0},
    {"toggled", 1, 2, 4, 1, 0, 0, 1, 1, 0},    {"lists", 1, 3, 4, 1, 0, 0, 1, 1, 0},
};

static int readAll(FILE* in, void* data, size_t bytes) {
  return bytes == 0 || fread(data, 1, bytes, in) == bytes;
}

static int readScene(const char* path, struct Scene* scene) {
  FILE* in = fopen(path, "rb");
  char magic[8];
  double head[18];
  if (in == NULL) return 0;
  if (!readAll(in, magic, 8) || memcmp(magic, "SCNBUF01", 8) != 0 ||
      !readAll(in, &scene->count, 4) || !readAll(in, head, sizeof head)) {
    fclose(in);
    return 0;
  }
  memcpy(scene->modelView, head, sizeof scene->modelView);
  scene->distance = head[16];
  scene->fov = head[17];
  scene->meshes = calloc(scene->count ? scene->count : 1, sizeof *scene->meshes);
  for (uint32_t i = 0; i < scene->count; ++i) {
    struct Mesh* m = &scene->meshes[i];
    if (!readAll(in, m->material, sizeof m->material) || !readAll(in, &m->vertexCount, 4) ||
        !readAll(in, &m->indexCount, 4)) {
      fclose(in);
      return 0;
    }
    m->vertices = malloc(6 * sizeof(float) * (m->vertexCount ? m->vertexCount : 1));
    m->indices = malloc(sizeof(uint32_t) * (m->indexCount ? m->indexCount : 1));
    if (!readAll(in, m->vertices, 6 * sizeof(float) * m->vertexCount) ||
        !readAll(in, m->indices, sizeof(uint32_t) * m->indexCount)) {
      fclose(in);
      return 0;
    }
  }
  fclose(in);
  return 1;
}

static void upload(struct Scene* scene) {
  for (uint32_t i = 0; i < scene->count; ++i) {
    struct Mesh* m = &scene->meshes[i];
    glGenBuffers(1, &m->vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m->vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, 6 * sizeof(float) * m->vertexCount, m->vertices, GL_STATIC_DRAW);
    glGenBuffers(1, &m->indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(uint32_t) * m->indexCount, m->indices,
                 GL_STATIC_DRAW);
    if (m->vertexCount <= 65536) {
      uint16_t* shorts = malloc(sizeof(uint16_t) * (m->indexCount ? m->indexCount : 1));
      for (uint32_t k = 0; k < m->indexCount; ++k) shorts[k] = (uint16_t)m->indices[k];
      glGenBuffers(1, &m->shortBuffer);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->shortBuffer);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(uint16_t) * m->indexCount, shorts,
                   GL_STATIC_DRAW);
      free(shorts);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m->list = glGenLists(1);
    glNewList(m->list, GL_COMPILE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->material + 4);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->material + 8);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->material + 12);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, m->material + 16);
    glEndList();
  }
}

/* The light kit's directions in eye space (elevation, azimuth in degrees) and strengths. */
static const double kKit[4][3] = {
    {50, 10, 0.75}, {-75, -10, 0.25}, {0, 110, 0.21}, {0, -110, 0.21}};
static const double kHead[3] = {0, 0, 0.7};

static void setLights(const struct Variant* v) {
  static const GLfloat black[4] = {0, 0, 0, 1};
  const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1};
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, v->twoSided);
  for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
  for (int i = 0; i < v->lights; ++i) {
    const double* k = v->lights == 1 ? kHead : kKit[i];
    const double e = k[0] * M_PI / 180, a = k[1] * M_PI / 180;
    const GLfloat direction[4] = {(GLfloat)(sin(a) * cos(e)), (GLfloat)sin(e),
                                  (GLfloat)(cos(a) * cos(e)), 0};
    const GLfloat c[4] = {(GLfloat)k[2], (GLfloat)k[2], (GLfloat)k[2], 1};
    glLightfv(GL_LIGHT0 + i, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, c);
    glLightfv(GL_LIGHT0 + i, GL_SPECULAR, c);
    glLightfv(GL_LIGHT0 + i, GL_POSITION, direction);
    glEnable(GL_LIGHT0 + i);
  }
  if (v->lit)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  if (v->normalize)
    glEnable(GL_NORMALIZE);
  else
    glDisable(GL_NORMALIZE);
  glCullFace(GL_FRONT_AND_BACK);
  if (v->culled)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
}

enum { kListMaterial = 1, kToggledArrays = 2 };

static void drawMesh(const struct Mesh* m, const struct Variant* v) {
  const GLsizei stride = 6 * sizeof(float);
  const int shorts = v->shortIndices && m->shortBuffer != 0;
  if (v->lists & kListMaterial) {
    glCallList(m->list);
  } else {
    static const GLfloat black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->material + 4);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v->specular ? m->material + 8 : black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->material + 12);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, m->material + 16);
  }
  if (v->lists & kToggledArrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
  }
  glBindBuffer(GL_ARRAY_BUFFER, m->vertexBuffer);
  glVertexPointer(3, GL_FLOAT, stride, NULL);
  glNormalPointer(GL_FLOAT, stride, (const void*)(3 * sizeof(float)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shorts ? m->shortBuffer : m->indexBuffer);
  glDrawElements(GL_TRIANGLES, (GLsizei)m->indexCount, shorts ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                 NULL);
  if (v->lists & kToggledArrays) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
}

static void drawFrame(const struct Scene* scene, const struct Variant* v, double angle) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (v->draw) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -scene->distance);
    glRotated(angle, 0, 1, 0);
    glTranslated(0, 0, scene->distance);
    glMultMatrixd(scene->modelView);
    if (!(v->lists & kToggledArrays)) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
    }
    for (uint32_t i = 0; i < scene->count; ++i) drawMesh(&scene->meshes[i], v);
    if (!(v->lists & kToggledArrays)) {
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
  }
}

/* The share of the window's pixels that the last frame drew something in (not the black of the
 * clear): a variant that shows nothing measures nothing. */
static double drawnShare(int width, int height) {
  unsigned char* pixels = malloc((size_t)width * (size_t)height * 4);
  size_t lit = 0;
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  for (size_t i = 0; i < (size_t)width * (size_t)height; ++i)
    lit += (pixels[4 * i] | pixels[4 * i + 1] | pixels[4 * i + 2]) != 0;
  free(pixels);
  return (double)lit / ((double)width * height);
}

/* Processor seconds of the whole process (every thread) so far. */
static double processorTime(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* Processor seconds of the calling thread so far. */
static double threadTime(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* To and fro by 10 degrees, as the window benchmark's drag turns the view. */
static double angleOf(int frame) {
  const double phase = fmod(frame * 0.1, 4.0);
  return 10 * (phase < 2 ? phase - 1 : 3 - phase);
}

int main(int argc, char** argv) {
  struct Scene scene;
  /* As the renderer does: the heap keeps what the rasteriser frees after each frame, instead of
   * giving it back and faulting it in again on the next one. */
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  if (argc < 2 || !readScene(argv[1], &scene)) {
    fprintf(stderr,
            "usage: gl_floor BUFFERS [FRAMES] [VARIANT...]  (BUFFERS from draw_buffers_dump)\n");
    return 2;
  }
  const int frames = argc > 2 ? atoi(argv[2]) : 60;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "gl_floor: no X display\n");
    return 1;
  }
  int attributes[] = {
      GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
      8,        GLX_DEPTH_SIZE,   24,           None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  if (visual == NULL) {
    fprintf(stderr, "gl_floor: no visual\n");
    return 1;
  }
  XSetWindowAttributes set;
  set.colormap =
      XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
  set.event_mask = ExposureMask | StructureNotifyMask;
  Window window =
      XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, kWidth, kHeight, 0,
                    visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &set);
  XStoreName(display, window, "gl_floor");
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  GLXContext context = glXCreateContext(display, visual, NULL, True);
  glXMakeCurrent(display, window, context);
  XWindowAttributes shown;
  XGetWindowAttributes(display, window, &shown);

  upload(&scene);
  glViewport(0, 0, shown.width, shown.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  /* The renderer's perspective: near 0.1, far the largest float, computed in doubles (the
   * driver's own glFrustum works in floats, where 2 far near overflows). */
  const double aspect = (double)shown.width / shown.height, n = 0.1, f = 3.4028234663852886e38;
  const double cot = 1 / tan(scene.fov * M_PI / 360);
  const double projection[16] = {
      cot / aspect,         0, 0, 0, 0, cot, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0,
      -2 * f * n / (f - n), 0};
  glLoadMatrixd(projection);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 1);
  printf("%s: %u meshes, %d x %d, %s\n", argv[1], scene.count, shown.width, shown.height,
         (const char*)glGetString(GL_RENDERER));

  /* The variants named, in the order named (again where named again), or all of them. */
  const int variantCount = (int)(sizeof kVariants / sizeof kVariants[0]);
  const int runs = argc > 3 ? argc - 3 : variantCount;
  for (int r = 0; r < runs; ++r) {
    const struct Variant* v = NULL;
    for (int k = 0; k < variantCount; ++k)
      if (argc <= 3 ? k == r : strcmp(argv[3 + r], kVariants[k].name) == 0) v = &kVariants[k];
    if (v == NULL) {
      fprintf(stderr, "gl_floor: no variant %s\n", argv[3 + r]);
      return 2;
    }
    setLights(v);
    double start = 0, processorStart = 0, threadStart = 0;
    for (int f = -5; f < frames; ++f) {
      if (f == 0) {
        glFinish();
        start = now();
        processorStart = processorTime();
        threadStart = threadTime();
      }
      drawFrame(&scene, v, angleOf(f));
      glXSwapBuffers(display, window);
    }
    glFinish();
    const double ms = 1e3 * (now() - start) / frames;
    const double processorMs = 1e3 * (processorTime() - processorStart) / frames;
    const double threadMs = 1e3 * (threadTime() - threadStart) / frames;
    drawFrame(&scene, v, angleOf(0));
    printf(
        "  %-13s %7.1f ms, processor %7.1f ms, this thread %7.1f ms (%.0f %% of the pixels "
        "drawn)\n",
        v->name, ms, processorMs, threadMs, 100 * drawnShare(shown.width, shown.height));
    fflush(stdout);
  }
  glXMakeCurrent(display, None, NULL);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
