// Cameras (class CAMERA).
#pragma once
#include "model/entity.h"

struct CAMERA : object {};

extern ClassRecord CAMERA_class;
