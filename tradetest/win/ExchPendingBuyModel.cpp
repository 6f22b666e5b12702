// The buy and market-model pages are not part of the module yet: the sheet
// goes without them. (Removed when those pages are built.)
#include "tradetest/win/ExchPages.h"

CExchPage* NewExchPageBuy(CWnd*) { return nullptr; }
CExchPage* NewExchPageModel(CWnd*) { return nullptr; }
