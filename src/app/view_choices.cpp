#include "app/view_choices.h"

#include <QSettings>

namespace {
bool readBool(QSettings* settings, const char* key, bool fallback) {
  const QVariant value = settings->value(key);
  if (!value.isValid()) return fallback;
  const QString text = value.toString().trimmed().toLower();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return fallback;
}

}  // namespace

ViewChoices LoadViewChoices(QSettings* settings) {
  ViewChoices c;
  if (!settings) return c;
  settings->beginGroup("View");
  c.headlight = readBool(settings, "Headlight", c.headlight);
  settings->endGroup();
  return c;
}

void SaveViewChoices(QSettings* settings, const ViewChoices& c) {
  if (!settings) return;
  settings->beginGroup("View");
  settings->setValue("Headlight", c.headlight);
  settings->endGroup();
  settings->sync();
}
