// Pixels of windows, read into memory DCs: a whole window from its window DC
// after a full redraw, or a client area through WM_PRINTCLIENT (no screen
// involved). Images save as PNG so that a reviewer can look at them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first

    // The pixel as a COLORREF (0x00BBGGRR); CLR_INVALID outside the image.
    COLORREF At(int x, int y) const;
    // How many pixels have exactly this colour.
    size_t Count(COLORREF color) const;
};

// The whole window, frame and children included, as it is painted now.
bool CaptureWindow(HWND hWnd, Image& image);
// The client area as the window paints it into a memory DC on
// WM_PRINTCLIENT (PRF_CLIENT | PRF_ERASEBKGND, and PRF_CHILDREN).
bool PrintClient(HWND hWnd, Image& image);

bool SavePng(const Image& image, const std::string& path);

// "artifacts\<name>" under the current folder, which is made when missing.
std::string ArtifactPath(const std::string& name);

}  // namespace harness
