#include "sim/device_model.h"
