// A marker base for windows that act as views inside another window: code
// that must know whether a parent is a view asks IsKindOf(RUNTIME_CLASS(CView)).
#pragma once

#include "framework/win/Wnd.h"

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
};
