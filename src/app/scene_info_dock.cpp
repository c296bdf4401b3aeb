#include "app/scene_info_dock.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>

#include "app/file_types.h"
#include "app/native_text.h"

namespace {
const char* const kRows[] = {"File",    "Kind",      "Meshes",   "Triangles", "Vertices",
                             "Cameras", "Lights",    "Lighting", "Curves",    "Textures",
                             "Bounds",  "Animation", "Load time"};

QString count(int64_t n) { return QLocale::system().toString(static_cast<qlonglong>(n)); }

QString kindText(int kind) {
  for (const FileTypeEntry& e : fileTypeTable())
    if (e.kind == kind) return QString("%1 (%2)").arg(e.name, QString(e.pattern).mid(1));
  return "-";
}

QString point(const float p[3]) {
  return QString("(%1, %2, %3)").arg(p[0], 0, 'g', 6).arg(p[1], 0, 'g', 6).arg(p[2], 0, 'g', 6);
}
}  // namespace

CSceneInfoDock::CSceneInfoDock(QWidget* parent) : QDockWidget("Scene Information", parent) {
  setObjectName("sceneInformation");
  // Shown and hidden from the View menu only, so that the menu always says what is shown.
  setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* body = new QWidget;
  auto* form = new QFormLayout(body);
  for (const char* row : kRows) {
    auto* label = new QLabel;
    label->setObjectName(row);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    form->addRow(QString(row) + ":", label);
    values_.insert(row, label);
  }
  setWidget(body);
  Clear();
}

void CSceneInfoDock::set(const char* row, const QString& text, const QString& tip) {
  QLabel* label = values_.value(row);
  label->setText(text);
  label->setToolTip(tip);
}

void CSceneInfoDock::Clear() {
  for (QLabel* label : values_) {
    label->setText("-");
    label->setToolTip(QString());
  }
}

void CSceneInfoDock::ShowScene(const SceneInformation& scene) {
  const SceneSummary& s = scene.summary;
  set("File", scene.file, scene.file);
  set("Kind", kindText(scene.kind));
  set("Meshes", count(s.meshes));
  set("Triangles", count(s.triangles));
  set("Vertices", count(s.vertices));
  set("Cameras", count(s.cameras));
  set("Lights", count(s.lights));
  set("Curves", count(s.curves));
  QStringList missing;
  for (const std::string& name : scene.missingTextures)
    missing << DisplayText(QByteArray::fromStdString(name));
  QString textures = QString("%1 found").arg(count(s.textures));
  if (!missing.isEmpty()) textures += QString(", %1 missing").arg(count(missing.size()));
  set("Textures", textures, missing.join('\n'));
  set("Bounds", s.hasBounds ? point(s.boundsMin) + " to " + point(s.boundsMax) : "none");
  set("Animation", s.animationLength > 0 ? QString("%1 frames").arg(s.animationLength) : "none");
  set("Load time", scene.loadSeconds < 1 ? QString("%1 ms").arg(scene.loadSeconds * 1e3, 0, 'f', 1)
                                         : QString("%1 s").arg(scene.loadSeconds, 0, 'f', 2));
}

void CSceneInfoDock::ShowLighting(const QString& text) { set("Lighting", text); }

QString CSceneInfoDock::value(const QString& row) const {
  QLabel* label = values_.value(row);
  return label ? label->text() : QString();
}
