// Rebuilding the generated geometry of a record and its extents, after a reader or importer
// built it. Containers regenerate their children in list order.
#pragma once

struct DBOBJ;

// 0, or the first nonzero code of a generation (8 memory); the old geometry stays on failure.
int regenerate(DBOBJ* record);
