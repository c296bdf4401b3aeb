#include "math/vector.h"
