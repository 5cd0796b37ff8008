// Fonts and text metrics with pango, the same for every window.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "native.h"

namespace gtkdesktop {
namespace {

using FontKey = std::tuple<std::string, int, int, bool>;

FontKey KeyOf(const afx::FontDesc& font) {
    return FontKey{font.face, font.pixelHeight, font.weight, font.italic};
}

PangoContext* Context() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(c, 96.0);
        return c;
    }();
    return context;
}

}  // namespace

PangoFontDescription* FontDescription(const afx::FontDesc& font) {
    static auto* cache = new std::map<FontKey, PangoFontDescription*>;
    auto& slot = (*cache)[KeyOf(font)];
    if (slot == nullptr) {
        slot = pango_font_description_new();
        pango_font_description_set_family(slot, font.face.empty() ? "Sans" : font.face.c_str());
        pango_font_description_set_absolute_size(slot, std::max(1, font.pixelHeight) * PANGO_SCALE);
        pango_font_description_set_weight(
            slot, static_cast<PangoWeight>(std::clamp(font.weight, 100, 1000)));
        pango_font_description_set_style(slot,
                                         font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    }
    return slot;
}

afx::FontMetrics GetFontMetrics(const afx::FontDesc& font) {
    static auto* cache = new std::map<FontKey, afx::FontMetrics>;
    auto it = cache->find(KeyOf(font));
    if (it != cache->end()) return it->second;
    PangoFontMetrics* metrics =
        pango_context_get_metrics(Context(), FontDescription(font), nullptr);
    afx::FontMetrics m;
    m.ascent =
        static_cast<int>(std::ceil(pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE)));
    m.descent =
        static_cast<int>(std::ceil(pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE)));
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - font.pixelHeight);
    m.aveCharWidth = static_cast<int>(
        std::lround(pango_font_metrics_get_approximate_char_width(metrics) / double(PANGO_SCALE)));
    m.maxCharWidth = m.aveCharWidth * 2;
    pango_font_metrics_unref(metrics);
    cache->emplace(KeyOf(font), m);
    return m;
}

int MeasureText(const afx::FontDesc& font, std::string_view text) {
    if (text.empty()) return 0;
    PangoLayout* layout = pango_layout_new(Context());
    pango_layout_set_font_description(layout, FontDescription(font));
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return width;
}

}  // namespace gtkdesktop
