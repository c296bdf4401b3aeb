// CSceneInfoDock, the "Scene Information" dock of the main frame: the opened file, its kind,
// the counts of its meshes, triangles, vertices, cameras, lights and curves, how the view lights
// it, the textures found and those missing, the meshes' bounds, the animation length and how
// long the file took to load. It only shows what it is given; the application fills it after every
// open and empties it when the scene goes. Its width stays from scene to scene: values wrap
// inside it.
#pragma once
#include <QDockWidget>
#include <QMap>
#include <string>
#include <vector>

#include "doc/scene_summary.h"

class QLabel;

struct SceneInformation {
  QString file;  // as the title shows file names
  int kind = -1;
  SceneSummary summary;
  std::vector<std::string> missingTextures;
  double loadSeconds = 0;
};

class CSceneInfoDock : public QDockWidget {
 public:
  explicit CSceneInfoDock(QWidget* parent);
  void ShowScene(const SceneInformation& scene);
  // The "Lighting" row: how the view lights the scene now.
  void ShowLighting(const QString& text);
  // No scene: every value is a dash.
  void Clear();
  // The animated camera's frame, "frame 77 of 120"; with `frames` 0, the scene's animation
  // length again.
  void ShowFrame(int number, int frames);
  // The text shown in the row named `row` ("Triangles"), for tests.
  QString value(const QString& row) const;

 private:
  void set(const char* row, const QString& text, const QString& tip = QString());
  QMap<QString, QLabel*> values_;
  QString animation_;  // the Animation row without a frame
};

// `value` with `digits` significant digits, trailing zeros kept, so that numbers of one size
// take one width: 1.000, 2.500, -0.1235, 123.5; powers of ten from 10^digits and below 0.001
// (1.235e+07).
QString SignificantDigits(double value, int digits);
