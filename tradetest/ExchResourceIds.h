// Resource ids of the trading tester.
#pragma once

// The result lists' image strip: 16-pixel images (0 loss or sale, 1 gain
// or buy), white as the mask colour.
#define IDB_EXCH_IMAGES 7121
