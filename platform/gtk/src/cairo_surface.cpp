// Drawing the framework's operations with cairo and pango.
#include "cairo_surface.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gtk_internal.h"

namespace kuvgtk::detail {
namespace {

// Carries out the framework's drawing calls on a borrowed cairo context. A CairoSurface saves the
// context and clips it to its area when made, and restores it when destroyed, so its settings last
// only as long as the object. Each fill, line or text call sets its own source colour, and calls
// that change more than that wrap themselves in a save and restore. Images arrive as PNG bytes and
// are decoded anew by DecodePng for each draw.
void AddRect(cairo_t* cr, const RECT& r) {
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

struct PngReader {
    const std::string* bytes;
    std::size_t offset = 0;
};

// Cairo expects exactly length bytes or an error. The offset moves only after the check, so the
// subtraction cannot wrap: with 100 bytes and offset 90, a request for 16 fails because 10 are
// left.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->bytes->size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* DecodePng(const std::string& png) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 8 || png.compare(0, 8, kSignature, 8) != 0) return nullptr;
    PngReader reader{&png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // tested and the surface still destroyed.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

// The save is undone by the destructor. Without antialiasing, edges stay hard, as the framework's
// pixel coordinates expect.
CairoSurface::CairoSurface(cairo_t* cr, const RECT& area) : cr_(cr), area_(area) {
    cairo_save(cr_);
    AddRect(cr_, area_);
    cairo_clip(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

CairoSurface::~CairoSurface() {
    cairo_restore(cr_);
}

void CairoSurface::FillRect(const RECT& rect, COLORREF colour) {
    // Cairo would fill a rectangle of negative width or height mirrored, so inverted ones are
    // dropped with the empty ones.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    SetSource(cr_, colour);
    AddRect(cr_, rect);
    cairo_fill(cr_);
}

void CairoSurface::Line(POINT from, POINT to, COLORREF colour, bool dotted) {
    SetSource(cr_, colour);
    // The last point is not drawn, as with LineTo.
    if (from.y == to.y || from.x == to.x) {
        const bool horizontal = from.y == to.y;
        const int a = horizontal ? from.x : from.y;
        const int b = horizontal ? to.x : to.y;
        const int step = b >= a ? 1 : -1;
        if (!dotted) {
            // Going backwards, the run starts one past the excluded end: from 10 to 4 gives first
            // 5 and count 6, which covers 5 to 10 and leaves out 4.
            const int first = step > 0 ? a : b + 1;
            const int count = std::abs(b - a);
            if (horizontal) {
                cairo_rectangle(cr_, first, from.y, count, 1);
            } else {
                cairo_rectangle(cr_, from.x, first, 1, count);
            }
        } else {
            for (int p = a; p != b; p += step) {
                // Parity is counted from the start point, so that point is drawn in either
                // direction: from 10 to 4 the dots fall on 10, 8 and 6.
                if (((p - a) & 1) != 0) continue;
                if (horizontal) {
                    cairo_rectangle(cr_, p, from.y, 1, 1);
                } else {
                    cairo_rectangle(cr_, from.x, p, 1, 1);
                }
            }
        }
        cairo_fill(cr_);
        return;
    }
    cairo_save(cr_);
    cairo_set_line_width(cr_, 1.0);
    if (dotted) {
        const double dash[] = {1.0, 1.0};
        cairo_set_dash(cr_, dash, 2, 0);
    }
    // Cairo's whole coordinates lie between pixels; the half moves the line onto pixel centres.
    cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr_, to.x + 0.5, to.y + 0.5);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void CairoSurface::Text(int x, int y, std::string_view text, const afx::FontDesc& font,
                        COLORREF colour) {
    if (text.empty()) return;
    PangoLayout* layout = MakeLayout(font, text);
    cairo_save(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    SetSource(cr_, colour);
    // Pango places the layout by its top left corner, so y is the top of the text and not its
    // baseline.
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
}

void CairoSurface::Image(const afx::IconImage& image, const afx::ImageDraw& how) {
    cairo_surface_t* png = DecodePng(image.png);
    if (png == nullptr) return;
    const int w = cairo_image_surface_get_width(png);
    const int h = cairo_image_surface_get_height(png);
    // A size of zero or less means the image's own: a 16 by 16 image with cx 32 and cy 0 is drawn
    // 32 by 16.
    const int cx = how.cx > 0 ? how.cx : w;
    const int cy = how.cy > 0 ? how.cy : h;
    if (w > 0 && h > 0) {
        cairo_save(cr_);
        cairo_translate(cr_, how.x, how.y);
        cairo_scale(cr_, static_cast<double>(cx) / w, static_cast<double>(cy) / h);
        cairo_set_source_surface(cr_, png, 0, 0);
        // The filter belongs to the pattern that the line before created, so it can only be set
        // after it.
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
        cairo_paint(cr_);
        if (how.blendColour != CLR_NONE && how.blendPercent > 0) {
            // The colour mixed in where the image is: a selected or focused look.
            SetSource(cr_, how.blendColour, std::clamp(how.blendPercent, 0, 100) / 100.0);
            // The image's alpha is the mask, so transparent parts take no tint; 50 percent lays
            // the colour on at half strength.
            cairo_mask_surface(cr_, png, 0, 0);
        }
        cairo_restore(cr_);
    }
    cairo_surface_destroy(png);
}

void CairoSurface::Clip(const RECT* rect) {
    // A cairo clip can only be narrowed, so a new one needs a reset. That drops the area's limit
    // too, which is why it is set again before rect; null leaves the whole area open.
    cairo_reset_clip(cr_);
    AddRect(cr_, area_);
    cairo_clip(cr_);
    if (rect != nullptr) {
        AddRect(cr_, *rect);
        cairo_clip(cr_);
    }
}

}  // namespace kuvgtk::detail
