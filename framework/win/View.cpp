/*
 * Supplies the runtime class data that IsKindOf checks against CView.
 */
#include "framework/win/View.h"

IMPLEMENT_DYNAMIC(CView, CWnd)
