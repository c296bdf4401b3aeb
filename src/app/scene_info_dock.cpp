#include "app/scene_info_dock.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "app/file_types.h"
#include "app/native_text.h"

namespace {
const char* const kRows[] = {"File",    "Kind",      "Meshes",   "Triangles", "Vertices",
                             "Cameras", "Lights",    "Lighting", "Curves",    "Textures",
                             "Bounds",  "Animation", "Load time"};

// The cast picks one toString() overload where int64_t is a different type from qlonglong.
QString count(int64_t n) { return QLocale::system().toString(static_cast<qlonglong>(n)); }

QString kindText(int kind) {
  for (const FileTypeEntry& e : FileTypeTable())
    if (e.kind == kind) return QString("%1 (%2)").arg(e.name, QString(e.pattern).mid(1));
  return "-";
}

QString point(const float p[3]) {
  return QString("(%1, %2, %3)")
      .arg(SignificantDigits(p[0], 4), SignificantDigits(p[1], 4), SignificantDigits(p[2], 4));
}
}  // namespace

QString SignificantDigits(double value, int digits) {
  if (!std::isfinite(value)) return QString::number(value);
  if (value == 0) return QString("0.%1").arg(QString(digits - 1, '0'));
  // The power of ten of the value as rounded (9.99996 rounds to 10.00).
  const double rounded = QString::number(value, 'e', digits - 1).toDouble();
  const int exponent = int(std::floor(std::log10(std::fabs(rounded))));
  // Numbers with more places before the point than digits, or very small ones, as powers of ten.
  if (exponent >= digits || exponent < -3) return QString::number(value, 'e', digits - 1);
  return QString::number(value, 'f', std::max(0, digits - 1 - exponent));
}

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
    // What a value says never widens the panel: it wraps within the panel's width.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    form->addRow(QString(row) + ":", label);
    values_.insert(row, label);
  }
  // One width for every scene: about 40 characters, room for bounds of 4 digits each.
  body->setMinimumWidth(QFontMetrics(body->font()).averageCharWidth() * 40);
  setWidget(body);
  Clear();
}

// The row must be one of kRows, as the label is used without a null check. Leaving out the tip
// clears the previous one.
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
  animation_ = "-";
}

void CSceneInfoDock::ShowFrame(int number, int frames) {
  set("Animation", frames > 0 ? QString("frame %1 of %2").arg(number).arg(frames) : animation_);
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
  // The frames an animated camera plays, as the status line counts them (1 to that number);
  // without one, those the model's animation plays (its length - 1, as the renderer wraps).
  const int32_t frames =
      s.cameraFrames > 0 ? s.cameraFrames : (s.animationLength > 2 ? s.animationLength - 1 : 0);
  animation_ = frames > 0 ? QString("%1 frames").arg(frames) : "none";
  set("Animation", animation_);
  set("Load time", scene.loadSeconds < 1 ? QString("%1 ms").arg(scene.loadSeconds * 1e3, 0, 'f', 1)
                                         : QString("%1 s").arg(scene.loadSeconds, 0, 'f', 2));
}

void CSceneInfoDock::ShowLighting(const QString& text) { set("Lighting", text); }

// An unknown row gives an empty string, which differs from the dash of an empty row.
QString CSceneInfoDock::value(const QString& row) const {
  QLabel* label = values_.value(row);
  return label ? label->text() : QString();
}
