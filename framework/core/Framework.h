// The portable framework core in one include.
#pragma once

#include "framework/core/Types.h"
#include "framework/core/Cp936.h"
#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Collections.h"
#include "framework/core/File.h"
#include "framework/core/Archive.h"
