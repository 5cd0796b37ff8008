// GDI objects (fonts, brushes, pens), stock objects and the system colours.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "live_set.h"
#include "user_internal.h"

namespace afx::detail {
namespace {

// Holds the fonts, brushes and pens that device contexts refer to by handle, together with the
// system colours and their brushes. Objects enter one table of live pointers through Register, and
// a handle is the object's address, found again by LookupObject. Stock objects are built together
// on first use, carry a stock flag and survive DeleteObject; others live until DeleteObject
// removes them. ResolveFont turns a font handle into the description the driver measures and draws
// with, falling back to the default GUI font when the handle is no font.
LiveSet<GdiObject>& Objects() {
    static auto* table = new LiveSet<GdiObject>;
    return *table;
}

HGDIOBJ Register(GdiObject* object) {
    Objects().Insert(object);
    return reinterpret_cast<HGDIOBJ>(object);
}

// Negative heights follow the LOGFONT convention for character height; ResolveFont later drops the
// sign, so -11 becomes 11 pixels.
GdiObject* MakeStockFont(const char* face, LONG height, LONG weight) {
    auto* object = new GdiObject;
    object->kind = GdiObject::Font;
    object->stock = true;
    object->font.lfHeight = height;
    object->font.lfWeight = weight;
    object->font.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(object->font.lfFaceName, face, LF_FACESIZE - 1);
    Register(object);
    return object;
}

// Runs while TheStock is still initialising its static, so it must not call LookupObject or
// GetStockObject: both would enter TheStock again. The null flag serves brushes through nullBrush
// and pens through PS_NULL.
GdiObject* MakeStock(GdiObject::Kind kind, COLORREF colour, bool null) {
    auto* object = new GdiObject;
    object->kind = kind;
    object->stock = true;
    object->colour = colour;
    object->nullBrush = null;
    object->penStyle = null ? PS_NULL : PS_SOLID;
    Register(object);
    return object;
}

// The classic desktop scheme.
constexpr COLORREF kSysColours[] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};
// Taken from the table, so the range checks and the brush array below follow when a colour is
// added. Entries are found by position and must stay in the order of the COLOR_ values.
constexpr int kSysColourCount = static_cast<int>(sizeof kSysColours / sizeof kSysColours[0]);

struct Stock {
    // Indexed by the stock constants. Slots that TheStock does not fill stay null, and
    // GetStockObject returns them as null.
    GdiObject* objects[18] = {};
    GdiObject* sysBrushes[kSysColourCount] = {};
};

Stock& TheStock() {
    static Stock* stock = [] {
        auto* s = new Stock;
        s->objects[WHITE_BRUSH] = MakeStock(GdiObject::Brush, RGB(255, 255, 255), false);
        s->objects[LTGRAY_BRUSH] = MakeStock(GdiObject::Brush, RGB(192, 192, 192), false);
        s->objects[GRAY_BRUSH] = MakeStock(GdiObject::Brush, RGB(128, 128, 128), false);
        s->objects[3] = MakeStock(GdiObject::Brush, RGB(64, 64, 64), false);
        s->objects[BLACK_BRUSH] = MakeStock(GdiObject::Brush, RGB(0, 0, 0), false);
        s->objects[NULL_BRUSH] = MakeStock(GdiObject::Brush, 0, true);
        s->objects[WHITE_PEN] = MakeStock(GdiObject::Pen, RGB(255, 255, 255), false);
        s->objects[BLACK_PEN] = MakeStock(GdiObject::Pen, RGB(0, 0, 0), false);
        s->objects[NULL_PEN] = MakeStock(GdiObject::Pen, 0, true);
        s->objects[SYSTEM_FONT] = MakeStockFont("Sans", -13, FW_BOLD);
        s->objects[DEFAULT_GUI_FONT] = MakeStockFont("Sans", -11, FW_NORMAL);
        // One brush per system colour is made up front, so GetSysColorBrush returns the same
        // handle each time and callers have nothing to free.
        for (int i = 0; i < kSysColourCount; ++i) {
            s->sysBrushes[i] = MakeStock(GdiObject::Brush, kSysColours[i], false);
        }
        return s;
    }();
    return *stock;
}

}  // namespace

GdiObject* LookupObject(HGDIOBJ handle) {
    if (handle == nullptr) return nullptr;
    // Makes sure the stock objects are registered before the table is searched.
    TheStock();
    auto* object = reinterpret_cast<GdiObject*>(handle);
    return Objects().Find(object);
}

HFONT DefaultGuiFont() {
    return reinterpret_cast<HFONT>(TheStock().objects[DEFAULT_GUI_FONT]);
}

FontDesc ResolveFont(HFONT font) {
    GdiObject* object = LookupObject(font);
    if (object == nullptr || object->kind != GdiObject::Font) {
        // Covers null, deleted and non-font handles. This lookup succeeds because DeleteObject
        // never removes stock objects, so object is not null below.
        object = LookupObject(DefaultGuiFont());
    }
    const LOGFONT& lf = object->font;
    FontDesc desc;
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read within limits.
    desc.face = lf.lfFaceName[0] != '\0'
                    ? std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE))
                    : std::string("Sans");
    // Both signs give a pixel height by magnitude: -13 and 13 become 13, and 0 selects 12.
    desc.pixelHeight = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight > 0 ? lf.lfHeight : 12);
    // A weight of 0 means "don't care" in a LOGFONT and becomes normal.
    desc.weight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    desc.italic = lf.lfItalic != 0;
    desc.underline = lf.lfUnderline != 0;
    return desc;
}

}  // namespace afx::detail

using afx::detail::GdiObject;

COLORREF GetSysColor(int index) {
    // An index out of range gives 0, which is also the value of black; GetSysColorBrush returns
    // null for the same index, so it can tell the two apart.
    if (index < 0 || index >= afx::detail::kSysColourCount) return 0;
    return afx::detail::kSysColours[index];
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= afx::detail::kSysColourCount) return nullptr;
    return reinterpret_cast<HBRUSH>(afx::detail::TheStock().sysBrushes[index]);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (lf == nullptr) return nullptr;
    auto* object = new GdiObject;
    object->kind = GdiObject::Font;
    object->font = *lf;
    // The caller's structure may hold an unterminated name, so the last byte is forced to zero in
    // the copy.
    object->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return afx::detail::Register(object);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* object = new GdiObject;
    object->kind = GdiObject::Brush;
    object->colour = colour;
    return afx::detail::Register(object);
}

HPEN CreatePen(int style, int, COLORREF colour) {
    auto* object = new GdiObject;
    object->kind = GdiObject::Pen;
    object->colour = colour;
    // The style is stored as given and the width argument is ignored. LineTo gives meaning to
    // PS_NULL and PS_DOT and draws other styles as solid lines.
    object->penStyle = style;
    return afx::detail::Register(object);
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= 18) return nullptr;
    return reinterpret_cast<HGDIOBJ>(afx::detail::TheStock().objects[index]);
}

BOOL DeleteObject(HGDIOBJ handle) {
    GdiObject* object = afx::detail::LookupObject(handle);
    if (object == nullptr) return FALSE;
    // Reports success without deleting, since stock objects are shared by all their users.
    if (object->stock) return TRUE;
    // Contexts may still hold this handle. Once it is out of the table, LookupObject no longer
    // finds it, and ResolveFont falls back to the default font.
    afx::detail::Objects().Erase(object);
    delete object;
    return TRUE;
}

int GetObject(HGDIOBJ handle, int size, LPVOID buffer) {
    GdiObject* object = afx::detail::LookupObject(handle);
    if (object == nullptr || object->kind != GdiObject::Font) return 0;
    // A null buffer asks for the size needed, whatever size was passed.
    if (buffer == nullptr) return static_cast<int>(sizeof(LOGFONT));
    // A smaller buffer receives just the leading bytes, and the result says how many; a zero or
    // negative size copies nothing.
    const int n = std::min(size, static_cast<int>(sizeof(LOGFONT)));
    if (n <= 0) return 0;
    std::memcpy(buffer, &object->font, static_cast<std::size_t>(n));
    return n;
}
