#include "app/app_resources.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerAppResources() { Q_INIT_RESOURCE(app); }

void EnsureAppResources() {
  static const bool registered = (registerAppResources(), true);
  (void)registered;
}
