// Text with pango: font descriptions from the framework's fonts, layouts for
// drawing and measuring, font metrics. One pango context serves every window,
// so what is measured is what is drawn.
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "gtk_internal.h"

namespace kuvgtk::detail {
namespace {

using FontKey = std::tuple<std::string, int, int, bool, bool>;

// The key holds the fields as given, before any clamping, so heights 0 and 1 get separate entries
// although both end up as a 1-pixel font. A new field that changes how text looks has to be added
// here, or two different fonts would share one cached entry.
FontKey KeyOf(const afx::FontDesc& font) {
    return {font.face, font.pixelHeight, font.weight, font.italic, font.underline};
}

// The lock guards the context and both maps. MakeLayout, FontMetricsFor and MeasureTextWidth take
// it; the helpers that receive a TextState expect it to be held already. Entries are added and not
// removed, so a cached description stays valid once made.
struct TextState {
    std::mutex lock;
    PangoContext* context = nullptr;
    std::map<FontKey, PangoFontDescription*> fonts;
    std::map<FontKey, afx::FontMetrics> metrics;
};

// Allocated once and not deleted, so text can still be measured while static objects are being
// destroyed at exit.
TextState& State() {
    static auto* state = new TextState;
    return *state;
}

// Created on first use, with the lock held. Hinted metrics round font measurements to whole device
// pixels, which suits callers that work in integers. Pango copies the options, so the local ones
// can be destroyed right after.
PangoContext* Context(TextState& state) {
    if (state.context == nullptr) {
        state.context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(state.context, options);
        cairo_font_options_destroy(options);
    }
    return state.context;
}

// A new map slot starts as null, which marks a description still to be built. The result belongs
// to the cache and must not be freed by the caller.
const PangoFontDescription* Description(TextState& state, const afx::FontDesc& font) {
    auto& slot = state.fonts[KeyOf(font)];
    if (slot == nullptr) {
        slot = pango_font_description_new();
        pango_font_description_set_family(slot, font.face.empty() ? "Sans" : font.face.c_str());
        // An absolute size is in device units rather than points: a height of 16 becomes 16 * 1024
        // = 16384 Pango units. Heights of zero or less count as 1.
        pango_font_description_set_absolute_size(slot, std::max(1, font.pixelHeight) * PANGO_SCALE);
        pango_font_description_set_weight(
            slot, static_cast<PangoWeight>(std::clamp(font.weight, 100, 1000)));
        pango_font_description_set_style(slot,
                                         font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    }
    return slot;
}

// The lock must be held. The caller gets the only reference and releases it with g_object_unref;
// the layout has its own copies of the text and the description. In single paragraph mode a line
// break in the text does not start a new line.
PangoLayout* LayoutLocked(TextState& state, const afx::FontDesc& font, std::string_view text) {
    PangoLayout* layout = pango_layout_new(Context(state));
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_font_description(layout, Description(state, font));
    const std::string utf8 = ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (font.underline) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The underline travels as an attribute because a font description cannot hold one. The
        // list takes over the attribute and the layout takes its own reference to the list, so
        // only the list is released here.
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    return layout;
}

}  // namespace

// Valid UTF-8 passes through unchanged. Otherwise the whole string is converted, not just the bad
// bytes: a lone byte E9 comes out as C3 A9, the letter é. If both conversions fail, the result is
// empty.
std::string ToUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    // The framework's strings are bytes; what is no UTF-8 is read as Windows-1252.
    gsize written = 0;
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8",
                                 "WINDOWS-1252", nullptr, &written, nullptr);
    // Windows-1252 leaves a few byte values undefined, and a converter may refuse them. ISO-8859-1
    // gives every byte a meaning, so it serves as the second attempt.
    if (converted == nullptr) {
        converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1",
                              nullptr, &written, nullptr);
    }
    if (converted == nullptr) return std::string();
    std::string result(converted, written);
    g_free(converted);
    return result;
}

// The caller owns the returned layout. The lock covers only its making, not the drawing done with
// it afterwards.
PangoLayout* MakeLayout(const afx::FontDesc& font, std::string_view text) {
    TextState& state = State();
    std::lock_guard lock(state.lock);
    return LayoutLocked(state, font, text);
}

// Builds one rule for all widgets the style is applied to. An empty face, height 0 and weight 400
// give: * { font-family: "Sans"; font-size: 1px; font-weight: 400; }. Underline is not part of the
// rule.
std::string FontCss(const afx::FontDesc& font) {
    std::string css = "* { font-family: \"";
    for (char c : font.face.empty() ? std::string("Sans") : font.face) {
        // These characters are dropped so that a font name cannot end the quoted string or the
        // rule around it.
        if (c != '"' && c != '\\' && c != '}' && c != ';') css += c;
    }
    css += "\"; font-size: " + std::to_string(std::max(1, font.pixelHeight)) + "px;";
    css += " font-weight: " + std::to_string(std::clamp(font.weight, 100, 900)) + ";";
    if (font.italic) css += " font-style: italic;";
    css += " }";
    return css;
}

// Measured once for each key, then served from the cache. The mutex is not recursive, so this
// calls LayoutLocked; MakeLayout would block on the lock already held here.
afx::FontMetrics FontMetricsFor(const afx::FontDesc& font) {
    TextState& state = State();
    std::lock_guard lock(state.lock);
    auto cached = state.metrics.find(KeyOf(font));
    if (cached != state.metrics.end()) return cached->second;
    afx::FontMetrics m;
    PangoLayout* layout = LayoutLocked(state, font, "Ag");
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    m.height = std::max(1, logical.height);
    // The baseline comes in Pango units and is rounded to pixels. With a logical height of 19, a
    // baseline of 15360 gives ascent 15 and descent 4, and a font height of 16 leaves an internal
    // leading of 3. The clamp keeps the descent from going negative.
    m.ascent = std::clamp(PANGO_PIXELS(pango_layout_get_baseline(layout)), 0, m.height);
    m.descent = m.height - m.ascent;
    m.internalLeading = std::max(0, m.height - std::max(1, font.pixelHeight));
    PangoFontMetrics* metrics =
        pango_context_get_metrics(Context(state), Description(state, font), nullptr);
    m.aveCharWidth =
        std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics)));
    pango_font_metrics_unref(metrics);
    // The same layout is reused with a wide letter; the maximum width is never reported below the
    // average one.
    pango_layout_set_text(layout, "W", 1);
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    m.maxCharWidth = std::max(m.aveCharWidth, logical.width);
    g_object_unref(layout);
    state.metrics[KeyOf(font)] = m;
    return m;
}

int MeasureTextWidth(const afx::FontDesc& font, std::string_view text) {
    if (text.empty()) return 0;
    TextState& state = State();
    std::lock_guard lock(state.lock);
    PangoLayout* layout = LayoutLocked(state, font, text);
    PangoRectangle logical{};
    // The logical extents count the advance of spaces too, which the ink extents would leave out
    // at the ends.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width;
}

}  // namespace kuvgtk::detail
