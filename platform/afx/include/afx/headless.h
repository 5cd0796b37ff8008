// Test support of the headless driver: a surface that records what is drawn,
// painting a window onto it, and what the headless desktop was asked to do.
#pragma once

#include <string>
#include <vector>

#include "afx/driver.h"

namespace afx {

struct DrawOp {
    enum Kind { Fill, Line, Text, Image, Clip } kind = Fill;
    RECT rect{};  // Fill, Clip; Line: from (left, top) to (right, bottom); Image: x, y, cx, cy
    COLORREF colour = 0;
    std::string text;      // Text
    FontDesc font;         // Text
    int blendPercent = 0;  // Image
    bool dotted = false;   // Line
};

class RecordingSurface final : public DrawSurface {
public:
    void FillRect(const RECT& rect, COLORREF colour) override;
    void Line(POINT from, POINT to, COLORREF colour, bool dotted) override;
    void Text(int x, int y, std::string_view text, const FontDesc& font, COLORREF colour) override;
    void Image(const IconImage& image, const ImageDraw& how) override;
    void Clip(const RECT* rect) override;

    std::vector<DrawOp> ops;
    // The text ops only, in order.
    std::vector<DrawOp> Texts() const;
};

// Paints the whole client area of hwnd onto a recording surface (as a backend
// would on an expose) and returns what was drawn.
std::vector<DrawOp> HeadlessPaint(HWND hwnd);

// What the headless desktop was asked for, since the last reset.
struct HeadlessDesktop {
    std::vector<UINT> beeps;
    std::vector<HWND> moveDrags;
    std::vector<NotifyIconRecord> notifyIcons;  // icons shown now
};
HeadlessDesktop& HeadlessState();
void ResetHeadlessState();

}  // namespace afx
