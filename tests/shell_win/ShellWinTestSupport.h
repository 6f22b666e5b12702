// Shared pieces of the shell window tests: a memory canvas to draw on and
// read back, and a modeless framework dialog that counts the commands of
// its controls.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "framework/win/Dialog.h"

namespace shellwintest {

// A bitmap compatible with the screen selected into a memory DC.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height)
    {
        HDC hScreen = ::GetDC(nullptr);
        m_hDC = ::CreateCompatibleDC(hScreen);
        m_hBitmap = ::CreateCompatibleBitmap(hScreen, width, height);
        ::ReleaseDC(nullptr, hScreen);
        m_hOld = ::SelectObject(m_hDC, m_hBitmap);
    }
    ~Canvas()
    {
        ::SelectObject(m_hDC, m_hOld);
        ::DeleteObject(m_hBitmap);
        ::DeleteDC(m_hDC);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_hDC; }
    RECT Rect() const { return {0, 0, m_width, m_height}; }
    void Fill(COLORREF color)
    {
        HBRUSH hBrush = ::CreateSolidBrush(color);
        RECT rc = Rect();
        ::FillRect(m_hDC, &rc, hBrush);
        ::DeleteObject(hBrush);
    }
    COLORREF At(int x, int y) const
    {
        ::GdiFlush();
        return ::GetPixel(m_hDC, x, y);
    }
    int Count(COLORREF color) const
    {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                n += At(x, y) == color;
        return n;
    }

private:
    int m_width;
    int m_height;
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

// A modeless dialog from the test templates that counts WM_COMMAND by id.
class CCountingDialog : public CDialog {
public:
    explicit CCountingDialog(UINT nId) : CDialog(nId) {}
    std::map<int, int> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        ++commands[LOWORD(wParam)];
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override {}
    void OnCancel() override {}
};

}  // namespace shellwintest
