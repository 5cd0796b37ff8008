// The framework's drawing surface over a cairo context: fills, lines, pango
// text and PNG images, limited to the area being painted.
#pragma once

#include <cairo.h>

#include "afx/driver.h"

namespace kuvgtk::detail {

class CairoSurface final : public afx::DrawSurface {
public:
    // Draws onto cr (not owned), never outside area.
    CairoSurface(cairo_t* cr, const RECT& area);
    ~CairoSurface() override;

    void FillRect(const RECT& rect, COLORREF colour) override;
    void Line(POINT from, POINT to, COLORREF colour, bool dotted) override;
    void Text(int x, int y, std::string_view text, const afx::FontDesc& font,
              COLORREF colour) override;
    void Image(const afx::IconImage& image, const afx::ImageDraw& how) override;
    void Clip(const RECT* rect) override;

private:
    cairo_t* cr_;
    RECT area_;
};

// Decodes PNG bytes; nullptr when they are no PNG. The caller destroys it.
cairo_surface_t* DecodePng(const std::string& png);

}  // namespace kuvgtk::detail
