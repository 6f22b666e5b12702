// Point, size and rectangle values with exactly the layouts of the system's
// POINT, SIZE and RECT, so that a pointer to one can be passed wherever the
// system expects the plain record (and records embedded in shared structures
// keep their size).
#pragma once

#include <windows.h>

class CSize;
class CRect;

// Adds no data members and no virtual functions, so a CPoint stays a bare POINT in memory. The
// operators take a plain POINT by value, so they accept system records as well as CPoint objects.
class CPoint : public POINT {
public:
    // A plain POINT declared locally holds garbage; this one starts at the origin.
    CPoint() noexcept { x = 0; y = 0; }
    CPoint(int initX, int initY) noexcept { x = initX; y = initY; }
    CPoint(POINT pt) noexcept { x = pt.x; y = pt.y; }
    CPoint(SIZE sz) noexcept { x = sz.cx; y = sz.cy; }
    // The packed form of mouse messages: signed x in the low word, y in the high.
    explicit CPoint(LPARAM packed) noexcept
    {
        // The cast to short restores the sign that LOWORD drops: a low word of 0xFFFB becomes -5,
        // not 65531. Negative coordinates do occur, for example when the mouse is captured and
        // moves left of or above the client area.
        x = static_cast<short>(LOWORD(packed));
        y = static_cast<short>(HIWORD(packed));
    }

    void Offset(int dx, int dy) noexcept { x += dx; y += dy; }
    void Offset(POINT pt) noexcept { Offset(pt.x, pt.y); }
    void SetPoint(int X, int Y) noexcept { x = X; y = Y; }

    bool operator==(POINT pt) const noexcept { return x == pt.x && y == pt.y; }
    bool operator!=(POINT pt) const noexcept { return !(*this == pt); }
    CPoint& operator+=(POINT pt) noexcept { x += pt.x; y += pt.y; return *this; }
    CPoint& operator-=(POINT pt) noexcept { x -= pt.x; y -= pt.y; return *this; }
    CPoint operator+(POINT pt) const noexcept { return CPoint(x + pt.x, y + pt.y); }
    CPoint operator-(POINT pt) const noexcept { return CPoint(x - pt.x, y - pt.y); }
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
};

class CSize : public SIZE {
public:
    CSize() noexcept { cx = 0; cy = 0; }
    CSize(int initCX, int initCY) noexcept { cx = initCX; cy = initCY; }
    CSize(SIZE sz) noexcept { cx = sz.cx; cy = sz.cy; }
    // Lets the distance between two points serve as a size: (10,20) minus (4,5) is the point
    // (6,15), which converts to cx 6, cy 15.
    CSize(POINT pt) noexcept { cx = pt.x; cy = pt.y; }

    bool operator==(SIZE sz) const noexcept { return cx == sz.cx && cy == sz.cy; }
    bool operator!=(SIZE sz) const noexcept { return !(*this == sz); }
    CSize& operator+=(SIZE sz) noexcept { cx += sz.cx; cy += sz.cy; return *this; }
    CSize& operator-=(SIZE sz) noexcept { cx -= sz.cx; cy -= sz.cy; return *this; }
    CSize operator+(SIZE sz) const noexcept { return CSize(cx + sz.cx, cy + sz.cy); }
    CSize operator-(SIZE sz) const noexcept { return CSize(cx - sz.cx, cy - sz.cy); }
};

// The right and bottom edges lie just outside the area, so width is right minus left with no extra
// one. Nothing forces left <= right or top <= bottom; code that needs this calls NormalizeRect
// first.
class CRect : public RECT {
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& rc) noexcept { CopyFrom(rc); }
    // A null pointer gives an all-zero rectangle here, whereas CopyRect with null leaves the old
    // values in place.
    CRect(const RECT* prc) noexcept { if (prc) CopyFrom(*prc); else left = top = right = bottom = 0; }
    CRect(POINT pt, SIZE sz) noexcept { left = pt.x; top = pt.y; right = pt.x + sz.cx; bottom = pt.y + sz.cy; }
    CRect(POINT topLeft, POINT bottomRight) noexcept
    {
        left = topLeft.x; top = topLeft.y; right = bottomRight.x; bottom = bottomRight.y;
    }

    // Negative when the edges are swapped, and Size() passes that sign on.
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    CPoint TopLeft() const noexcept { return CPoint(left, top); }
    CPoint BottomRight() const noexcept { return CPoint(right, bottom); }
    // Integer division rounds toward zero: edges 0 and 5 give 2, while -5 and 0 give -2.
    CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Hands out a pointer to this object itself, so a system call that fills a RECT writes
    // straight into it. Const rectangles get only the read-only form below.
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // An empty rectangle has no area; a null one is all zeros.
    bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    // Stricter than empty: (5,5,5,5) is empty but not null.
    bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(POINT pt) const noexcept
    {
        // Left and top are inside, right and bottom are not: (0,0,10,10) contains (9,9) but not
        // (10,10). With swapped edges no point matches.
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }

    void SetRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() noexcept { left = top = right = bottom = 0; }
    void CopyRect(const RECT* prc) noexcept { if (prc) CopyFrom(*prc); }
    bool EqualRect(const RECT* prc) const noexcept
    {
        return prc && left == prc->left && top == prc->top && right == prc->right && bottom == prc->bottom;
    }

    // Both opposite sides move, so the width grows by twice dx: (10,10,20,20) inflated by 2 and 3
    // becomes (8,7,22,23), now 14 by 16.
    void InflateRect(int dx, int dy) noexcept { left -= dx; top -= dy; right += dx; bottom += dy; }
    void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
    // Nothing stops the edges from crossing: a width of 10 deflated by 6 becomes -2, which
    // IsRectEmpty reports as empty.
    void DeflateRect(int dx, int dy) noexcept { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) noexcept { InflateRect(-l, -t, -r, -b); }
    void OffsetRect(int dx, int dy) noexcept { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT pt) noexcept { OffsetRect(pt.x, pt.y); }
    // Moves without resizing. Both distances are worked out before any edge changes: (10,10,30,20)
    // moved to (5,0) shifts by -5 and -10, giving (5,0,25,10).
    void MoveToXY(int x, int y) noexcept { OffsetRect(x - left, y - top); }
    void MoveToX(int x) noexcept { OffsetRect(x - left, 0); }
    void MoveToY(int y) noexcept { OffsetRect(0, y - top); }
    void NormalizeRect() noexcept
    {
        // Each axis is swapped on its own, so (30,5,10,20) becomes (10,5,30,20). A rectangle
        // dragged out leftwards or upwards needs this before Width or PtInRect gives useful
        // answers.
        if (left > right) { LONG t = left; left = right; right = t; }
        if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
    }

    // Both return whether the result is non-empty, as the system calls do;
    // an empty intersection leaves all zeros.
    bool IntersectRect(const RECT* a, const RECT* b) noexcept
    {
        // The leading :: selects the system function; without it the name would resolve to this
        // member.
        return ::IntersectRect(this, a, b) != FALSE;
    }
    // The result is the smallest rectangle enclosing both, and an empty source is ignored rather
    // than stretching the result to its corner.
    bool UnionRect(const RECT* a, const RECT* b) noexcept { return ::UnionRect(this, a, b) != FALSE; }

    CRect& operator=(const RECT& rc) noexcept { CopyFrom(rc); return *this; }
    bool operator==(const RECT& rc) const noexcept { return EqualRect(&rc); }
    bool operator!=(const RECT& rc) const noexcept { return !EqualRect(&rc); }
    CRect& operator+=(POINT pt) noexcept { OffsetRect(pt); return *this; }
    CRect& operator-=(POINT pt) noexcept { OffsetRect(-pt.x, -pt.y); return *this; }
    CRect operator+(POINT pt) const noexcept { CRect r(*this); r.OffsetRect(pt); return r; }
    CRect operator-(POINT pt) const noexcept { CRect r(*this); r.OffsetRect(-pt.x, -pt.y); return r; }

private:
    void CopyFrom(const RECT& rc) noexcept { left = rc.left; top = rc.top; right = rc.right; bottom = rc.bottom; }
};

// Adding a field or a virtual function to any of the three classes changes its size and stops the
// build here, before a pointer to one could be misread as the plain record.
static_assert(sizeof(CPoint) == sizeof(POINT) && sizeof(CPoint) == 8, "CPoint is a POINT");
static_assert(sizeof(CSize) == sizeof(SIZE) && sizeof(CSize) == 8, "CSize is a SIZE");
static_assert(sizeof(CRect) == sizeof(RECT) && sizeof(CRect) == 16, "CRect is a RECT");
