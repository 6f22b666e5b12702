// All collection classes of the framework: arrays, lists and maps.
#pragma once

#include "framework/core/Arrays.h"
#include "framework/core/Lists.h"
#include "framework/core/Maps.h"
