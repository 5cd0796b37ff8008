// The framework's drawing on cairo: fills, lines, text with pango, icons.
#include <pango/pangocairo.h>

#include <map>
#include <tuple>

#include "native.h"

namespace gtkdesktop {
namespace {

void SetColour(cairo_t* cr, COLORREF colour, double alpha = 1.0) {
    cairo_set_source_rgba(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                          GetBValue(colour) / 255.0, alpha);
}

// Draws on a cairo context that it borrows, so the context must outlive it. The constructor's
// cairo_save marks the state that Clip goes back to and the destructor restores; each method must
// therefore leave the save stack as deep as it found it.
class CairoSurface final : public afx::DrawSurface {
public:
    explicit CairoSurface(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }
    ~CairoSurface() override { cairo_restore(cr_); }

    void FillRect(const RECT& rect, COLORREF colour) override {
        SetColour(cr_, colour);
        cairo_rectangle(cr_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        cairo_fill(cr_);
    }

    void Line(POINT from, POINT to, COLORREF colour, bool dotted) override {
        cairo_save(cr_);
        SetColour(cr_, colour);
        cairo_set_line_width(cr_, 1.0);
        if (dotted) {
            const double dash[] = {1.0, 1.0};
            cairo_set_dash(cr_, dash, 2, 0);
        }
        // The half pixel centres the stroke on a pixel row or column: a horizontal line at y = 5
        // runs along 5.5 and fills exactly row 5 to 6. On whole coordinates it would smear over
        // two rows.
        cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
        cairo_line_to(cr_, to.x + 0.5, to.y + 0.5);
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }

    void Text(int x, int y, std::string_view text, const afx::FontDesc& font,
              COLORREF colour) override {
        PangoLayout* layout = pango_cairo_create_layout(cr_);
        pango_layout_set_font_description(layout, FontDescription(font));
        // The byte length is passed because a string_view need not end in a zero.
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        if (font.underline) {
            PangoAttrList* attrs = pango_attr_list_new();
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        SetColour(cr_, colour);
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout);
        g_object_unref(layout);
    }

    void Image(const afx::IconImage& image, const afx::ImageDraw& how) override {
        GdkPixbuf* pixbuf = PixbufFor(image, how.cx, how.cy);
        // The pixbuf belongs to PixbufFor's cache, so it is not unreferenced here; null means the
        // PNG could not be decoded.
        if (pixbuf == nullptr) return;
        cairo_save(cr_);
        // The image is composed in a group of its own, since ATOP on the target itself would also
        // tint the background already painted under transparent pixels.
        cairo_push_group(cr_);
        gdk_cairo_set_source_pixbuf(cr_, pixbuf, how.x, how.y);
        cairo_paint(cr_);
        if (how.blendPercent > 0 && how.blendColour != CLR_NONE) {
            // Mixed into the image's own pixels only.
            cairo_set_operator(cr_, CAIRO_OPERATOR_ATOP);
            SetColour(cr_, how.blendColour, how.blendPercent / 100.0);
            cairo_rectangle(cr_, how.x, how.y, how.cx, how.cy);
            cairo_fill(cr_);
        }
        cairo_pop_group_to_source(cr_);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    void Clip(const RECT* rect) override {
        // A cairo clip can only shrink, so the old one is dropped by returning to the
        // constructor's saved state; the new save keeps the destructor's restore balanced. A null
        // rect leaves just the clip the context came with.
        cairo_restore(cr_);
        cairo_save(cr_);
        if (rect != nullptr) {
            cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top);
            cairo_clip(cr_);
        }
    }

private:
    cairo_t* cr_;
};

}  // namespace

std::unique_ptr<afx::DrawSurface> MakeCairoSurface(cairo_t* cr) {
    return std::make_unique<CairoSurface>(cr);
}

GdkPixbuf* PixbufFor(const afx::IconImage& image, int width, int height) {
    // Icons are few and small: decoded once per content and size, kept.
    static auto* cache = new std::map<std::tuple<std::string, int, int>, GdkPixbuf*>;
    // Sizes are settled before the key is built, so a 16 by 16 image asked for as 0 by 0 shares
    // the 16 by 16 entry.
    if (width <= 0) width = image.width;
    if (height <= 0) height = image.height;
    auto key = std::make_tuple(image.png, width, height);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    GdkPixbuf* scaled = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader != nullptr) {
        const bool written = gdk_pixbuf_loader_write(
            loader, reinterpret_cast<const guchar*>(image.png.data()), image.png.size(), nullptr);
        // Closing can still fail after a good write, as with truncated data, so both results
        // count.
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (decoded != nullptr) {
            scaled = gdk_pixbuf_scale_simple(decoded, width, height, GDK_INTERP_BILINEAR);
        }
        g_object_unref(loader);
    }
    // A failed decode is stored as null too and is not tried again.
    cache->emplace(std::move(key), scaled);
    return scaled;
}

}  // namespace gtkdesktop
