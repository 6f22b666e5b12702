// Resource ids of the report lists' images.
#pragma once

// Bitmap 133: 16-pixel images, one per function category (0 every function
// to 11 drawing), masked with teal (0x808000).
#define IDB_REPORT_LIST_IMAGES 133
