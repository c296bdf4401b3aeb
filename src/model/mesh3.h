// Meshes (class MESH3).
#pragma once
#include "model/entity.h"

struct MESH3 : object {};

extern ClassRecord MESH3_class;
