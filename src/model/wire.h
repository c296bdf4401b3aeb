// Curves, hatches and texts (WIRE and its classes XPLINE, ELARC, HATCH, TEXT2). Their geometry
// generation and records are not part of this program yet; the classes exist so that drawings
// that hold them are recognised and their records skipped.
#pragma once
#include "model/entity.h"

struct WIRE : object {};
struct XPLINE : WIRE {};
struct ELARC : WIRE {};
struct HATCH : WIRE {};
struct TEXT2 : WIRE {};

extern ClassRecord WIRE_class;
extern ClassRecord XPLINE_class;
extern ClassRecord ELARC_class;
extern ClassRecord HATCH_class;
extern ClassRecord TEXT2_class;
