// Lights (class LIGHT) and spot lights (class SPOTLITE).
#pragma once
#include "model/entity.h"

struct LIGHT : object {};
struct SPOTLITE : LIGHT {};

extern ClassRecord LIGHT_class;
extern ClassRecord SPOTLITE_class;
