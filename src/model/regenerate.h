// Rebuilding the generated geometry of a record and its extents, after a reader or importer
// built it. Containers regenerate their children in list order.
#pragma once

struct DBOBJ;

// Curves (XPLINE, ELARC), texts and hatches are generated from their defining data, cameras
// take the roll and lens of a one-key path; other records generate nothing. Then the extents
// are updated upward and the model is marked modified. The generation of every record stays
// callable on its own (model/wire.h, model/hatch.h, model/text.h) for readers that build
// records one at a time.
//
// 0, or the first nonzero code of a generation (8 memory, 13 or 6 from a hatch's triangulation,
// kTooCoarse for an ellipse whose curve step is too coarse to draw, which is left without
// polylines); on any other failure the old geometry stays. Only 8 says that memory ran out.
[[nodiscard]] int regenerate(DBOBJ* record);
