// Device contexts and the drawing operations on them.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "live_set.h"
#include "text_layout.h"
#include "user_internal.h"

namespace afx::detail {
namespace {

// Creates device contexts, keeps them in one table of live pointers, and turns Win32-style drawing
// calls into operations on the surface a context points at. A handle is simply the address of its
// DeviceContext, so calls resolve it through LookupDC and return a failure value when the table
// does not hold it. Fonts and pens are kept as handles and looked up again when used; the context
// does not own them. Drawing goes through Emit or sets the clip itself, and a context with no
// surface accepts the call but paints nothing. SaveDC and RestoreDC keep a stack of attributes and
// clip per context.
LiveSet<DeviceContext>& Dcs() {
    static auto* table = new LiveSet<DeviceContext>;
    return *table;
}

// Runs one output operation with the context's clipping applied.
template <class F>
void Emit(DeviceContext& dc, F&& draw) {
    // The clip belongs to the context, while two GetDC calls on one window can share a surface. It
    // is therefore set just for this operation and taken off again afterwards. The surface gets a
    // pointer into dc.clip, so draw must not change that field.
    if (dc.surface == nullptr) return;
    if (dc.clip) dc.surface->Clip(&*dc.clip);
    draw(*dc.surface);
    if (dc.clip) dc.surface->Clip(nullptr);
}

// The flag is needed because the returned 0 is also a valid colour, black. An unknown handle, an
// object of another kind and a null brush all count as "paint nothing".
COLORREF BrushColour(HBRUSH brush, bool* none) {
    *none = false;
    GdiObject* object = LookupObject(brush);
    if (object == nullptr || object->kind != GdiObject::Brush || object->nullBrush) {
        *none = true;
        return 0;
    }
    return object->colour;
}

void FillColour(DeviceContext& dc, const RECT& rect, COLORREF colour) {
    // Frame3d relies on this for thin rectangles: with a width of 1 its top strip runs from left
    // to right - 1, which is empty.
    if (IsRectEmptyValue(rect)) return;
    Emit(dc, [&](DrawSurface& s) { s.FillRect(rect, colour); });
}

// A one-pixel frame: top and left in one colour, bottom and right in another.
void Frame3d(DeviceContext& dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    // The top and left strips stop one pixel short, so the top right and bottom left corners take
    // the second colour. For {0,0,10,10} the top strip covers x 0 to 8, and the bottom strip
    // covers x 0 to 9 at y 9.
    FillColour(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    FillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

// The result is not clamped, so by should not exceed half the shorter side: a width of 4 shrunk by
// 3 gives left 3 and right 1.
RECT Shrink(const RECT& r, int by) {
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

}  // namespace

// Every public call checks its handle here. The cast alone proves nothing; the pointer is to be
// used as a context once the table has confirmed it.
DeviceContext* LookupDC(HDC hdc) {
    if (hdc == nullptr) return nullptr;
    auto* dc = reinterpret_cast<DeviceContext*>(hdc);
    return Dcs().Find(dc);
}

// The new context is owned by its handle and lives until FreeDC. The surface is borrowed: FreeDC
// deletes the context and leaves the surface alone.
HDC MakeDC(HWND hwnd, DrawSurface* surface, bool memory) {
    auto* dc = new DeviceContext;
    dc->hwnd = hwnd;
    dc->surface = surface;
    dc->memory = memory;
    dc->font = DefaultGuiFont();
    if (hwnd != nullptr) {
        // A window's own font replaces the default, so text measured or drawn through its context
        // matches the window without a SelectObject call.
        if (UserWindow* window = Find(hwnd); window != nullptr && window->font != nullptr) {
            dc->font = window->font;
        }
    }
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->pen = GetStockObject(BLACK_PEN);
    dc->textColour = GetSysColor(COLOR_WINDOWTEXT);
    dc->bkColour = GetSysColor(COLOR_WINDOW);
    Dcs().Insert(dc);
    return reinterpret_cast<HDC>(dc);
}

void FreeDC(HDC hdc) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return;
    // The entry goes before the memory does, so the table never holds a pointer to a deleted
    // context.
    Dcs().Erase(dc);
    delete dc;
}

}  // namespace afx::detail

using afx::detail::DeviceContext;
using afx::detail::LookupDC;

HDC GetDC(HWND hwnd) {
    afx::DrawSurface* surface = nullptr;
    if (hwnd != nullptr) {
        // The surface is read once, at creation. An unknown window, or one whose paintSurface is
        // null, still yields a context that can measure text but draws nothing.
        if (auto* window = afx::detail::Find(hwnd)) surface = window->paintSurface;
    }
    return afx::detail::MakeDC(hwnd, surface, false);
}

int ReleaseDC(HWND, HDC hdc) {
    // FreeDC returns nothing and ignores unknown handles, so the handle is checked here first to
    // be able to report failure. The window argument plays no part.
    if (LookupDC(hdc) == nullptr) return 0;
    afx::detail::FreeDC(hdc);
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    // The context starts without a surface or a window, so it takes the default GUI font and
    // output calls on it paint nothing.
    return afx::detail::MakeDC(nullptr, nullptr, true);
}

BOOL DeleteDC(HDC hdc) {
    if (LookupDC(hdc) == nullptr) return FALSE;
    afx::detail::FreeDC(hdc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DeviceContext* dc = LookupDC(hdc);
    afx::detail::GdiObject* gdi = afx::detail::LookupObject(object);
    // Both handles are checked before anything changes, so a null answer leaves the context as it
    // was.
    if (dc == nullptr || gdi == nullptr) return nullptr;
    HGDIOBJ previous = nullptr;
    // The kind of the object, not the caller, decides which slot is replaced. The old handle is
    // handed back so that the caller can select it again later; neither object is freed.
    switch (gdi->kind) {
        case afx::detail::GdiObject::Font:
            previous = dc->font;
            dc->font = object;
            break;
        case afx::detail::GdiObject::Brush:
            previous = dc->brush;
            dc->brush = object;
            break;
        case afx::detail::GdiObject::Pen:
            previous = dc->pen;
            dc->pen = object;
            break;
    }
    return previous;
}

namespace {

// A drawing attribute of a context, or `none` for a handle that is not one.
template <class T>
T AttributeOf(HDC hdc, T DeviceContext::*field, std::type_identity_t<T> none) {
    // In the signature, type_identity_t keeps `none` out of template deduction. T comes from the
    // field alone, and a plain 0 or CLR_NONE converts to it.
    DeviceContext* dc = LookupDC(hdc);
    return dc != nullptr ? dc->*field : none;
}

// Sets a drawing attribute and answers the one it replaces, or `none` for a
// handle that is not a context.
template <class T>
T ExchangeAttribute(HDC hdc, T DeviceContext::*field, std::type_identity_t<T> value,
                    std::type_identity_t<T> none) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return none;
    // The exchange reads the old value and stores the new one in a single step, which gives the
    // setters their "previous value" result.
    return std::exchange(dc->*field, value);
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    return ExchangeAttribute(hdc, &DeviceContext::textColour, colour, CLR_NONE);
}

COLORREF GetTextColor(HDC hdc) {
    return AttributeOf(hdc, &DeviceContext::textColour, CLR_NONE);
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    return ExchangeAttribute(hdc, &DeviceContext::bkColour, colour, CLR_NONE);
}

COLORREF GetBkColor(HDC hdc) {
    return AttributeOf(hdc, &DeviceContext::bkColour, CLR_NONE);
}

int SetBkMode(HDC hdc, int mode) {
    // Other modes are refused before the context is touched. Zero is neither TRANSPARENT nor
    // OPAQUE, so it can stand for failure here and in GetBkMode.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return ExchangeAttribute(hdc, &DeviceContext::bkMode, mode, 0);
}

int GetBkMode(HDC hdc) {
    return AttributeOf(hdc, &DeviceContext::bkMode, 0);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || tm == nullptr) return FALSE;
    const afx::FontDesc font = afx::detail::ResolveFont(dc->font);
    const afx::FontMetrics m = afx::AfxUserDriver().GetFontMetrics(font);
    *tm = TEXTMETRIC{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    // The weight is the one the font asks for; the other figures come from the driver, and fields
    // not set here stay zero.
    tm->tmWeight = font.weight;
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, SIZE* size) {
    DeviceContext* dc = LookupDC(hdc);
    // Null text is accepted when count is zero or negative, since no character is then read.
    if (dc == nullptr || size == nullptr || (text == nullptr && count > 0)) return FALSE;
    const afx::FontDesc font = afx::detail::ResolveFont(dc->font);
    // Exactly count bytes are measured, with no search for a terminator, so the caller must supply
    // that many. A negative count measures an empty run, which still reports the full line height
    // in cy.
    const std::string_view run(text != nullptr ? text : "",
                               static_cast<std::size_t>(std::max(0, count)));
    size->cx = afx::AfxUserDriver().MeasureText(font, run);
    size->cy = afx::AfxUserDriver().GetFontMetrics(font).height;
    return TRUE;
}

int DrawText(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || rect == nullptr || text == nullptr) return 0;
    // A negative count means "up to the terminator". Otherwise count is an upper limit and an
    // earlier terminator ends the text: "abc" with count 10 gives three characters.
    const std::string source =
        count < 0 ? std::string(text)
                  : std::string(text, strnlen(text, static_cast<std::size_t>(count)));
    const afx::FontDesc font = afx::detail::ResolveFont(dc->font);
    const int lineHeight = afx::AfxUserDriver().GetFontMetrics(font).height;
    const int width = rect->right - rect->left;
    const bool calc = (format & DT_CALCRECT) != 0;
    const auto lines = afx::detail::LayoutText(source, format, width, font, !calc);
    const int height = static_cast<int>(lines.size()) * lineHeight;
    // Measuring moves just the right and bottom edges and returns before any drawing. Three lines
    // of height 14, the widest 50, turn a rectangle at {10,10} into {10,10,60,52}.
    if (calc) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, line.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // Vertical alignment applies to single-line text alone. With top 0, bottom 20 and a line
    // height of 14, DT_VCENTER starts at y 3 and DT_BOTTOM at y 6; if both are set, DT_VCENTER
    // wins.
    if ((format & DT_SINGLELINE) != 0) {
        if ((format & DT_VCENTER) != 0) {
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        } else if ((format & DT_BOTTOM) != 0) {
            y = rect->bottom - lineHeight;
        }
    }
    // The height is still returned without a surface, so callers can lay out from the result
    // either way.
    if (dc->surface == nullptr) return height;
    const bool clip = (format & DT_NOCLIP) == 0;
    RECT clipRect = *rect;
    // The text rectangle may narrow the context's clip but never widen it.
    if (dc->clip) clipRect = afx::detail::IntersectRects(clipRect, *dc->clip);
    if (clip) dc->surface->Clip(&clipRect);
    int drawn = 0;
    for (const auto& line : lines) {
        // An edit control shows no partly visible last line. The first line is exempt, so a
        // rectangle lower than one line still shows something. The returned height counts the
        // lines skipped here too.
        if ((format & DT_EDITCONTROL) != 0 && drawn > 0 && y + lineHeight > rect->bottom) break;
        int x = rect->left;
        if ((format & DT_CENTER) != 0) {
            x = rect->left + (width - line.width) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rect->right - line.width;
        }
        // The background covers the width of each line, not the whole rectangle, and must be
        // painted before the text that lies on it.
        if (dc->bkMode == OPAQUE) {
            dc->surface->FillRect(RECT{x, y, x + line.width, y + lineHeight}, dc->bkColour);
        }
        if (!line.text.empty()) dc->surface->Text(x, y, line.text, font, dc->textColour);
        y += lineHeight;
        ++drawn;
    }
    // DrawText does not use Emit, so it has to put the surface back itself: to the context's clip,
    // or to none.
    if (clip) dc->surface->Clip(dc->clip ? &*dc->clip : nullptr);
    return height;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const int*) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return FALSE;
    // The rectangle is filled even when there is no text, which lets callers use this call as a
    // plain colour fill.
    if ((options & ETO_OPAQUE) != 0 && rect != nullptr) {
        afx::detail::FillColour(*dc, *rect, dc->bkColour);
    }
    if (text == nullptr || count == 0) return TRUE;
    const afx::FontDesc font = afx::detail::ResolveFont(dc->font);
    // The count is a limit here too; the run ends at a terminator if one comes first.
    const std::string run(text, strnlen(text, count));
    const bool clipped = (options & ETO_CLIPPED) != 0 && rect != nullptr;
    afx::detail::Emit(*dc, [&](afx::DrawSurface& s) {
        if (clipped) s.Clip(rect);
        // With ETO_OPAQUE the background is the caller's rectangle, so the text box is not filled
        // a second time.
        if (dc->bkMode == OPAQUE && (options & ETO_OPAQUE) == 0) {
            const int w = afx::AfxUserDriver().MeasureText(font, run);
            const int h = afx::AfxUserDriver().GetFontMetrics(font).height;
            s.FillRect(RECT{x, y, x + w, y + h}, dc->bkColour);
        }
        s.Text(x, y, run, font, dc->textColour);
        // Undoes the narrower clip before Emit finishes. Emit clears the surface clip only when
        // the context has one, so without this line the rectangle would stay in force for later
        // drawing.
        if (clipped) s.Clip(dc->clip ? &*dc->clip : nullptr);
    });
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
    // A negative count becomes 0 before the cast; cast directly, -1 would turn into a huge
    // unsigned limit.
    return ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(std::max(0, count)), nullptr);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || rect == nullptr) return 0;
    bool none = false;
    const COLORREF colour = afx::detail::BrushColour(brush, &none);
    // A null or unknown brush paints nothing, yet the call still returns 1. Zero is kept for a bad
    // context or a missing rectangle.
    if (!none) afx::detail::FillColour(*dc, *rect, colour);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || rect == nullptr) return 0;
    bool none = false;
    const COLORREF colour = afx::detail::BrushColour(brush, &none);
    if (!none) afx::detail::Frame3d(*dc, *rect, colour, colour);
    return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || rect == nullptr) return FALSE;
    const RECT r = *rect;
    const COLORREF c = RGB(0, 0, 0);
    afx::detail::Emit(*dc, [&](afx::DrawSurface& s) {
        // Right and bottom lie just outside the rectangle, hence the - 1 on those corners. The
        // four lines run round the edge, and the final true asks for a dotted line, as LineTo does
        // for PS_DOT.
        s.Line(POINT{r.left, r.top}, POINT{r.right - 1, r.top}, c, true);
        s.Line(POINT{r.right - 1, r.top}, POINT{r.right - 1, r.bottom - 1}, c, true);
        s.Line(POINT{r.right - 1, r.bottom - 1}, POINT{r.left, r.bottom - 1}, c, true);
        s.Line(POINT{r.left, r.bottom - 1}, POINT{r.left, r.top}, c, true);
    });
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || rect == nullptr || type != DFC_BUTTON) return FALSE;
    const RECT r = *rect;
    // DFCS_BUTTONCHECK is zero, so it cannot be tested as a bit. A check box is recognised by the
    // absence of the radio and push bits.
    if ((state & (DFCS_BUTTONRADIO | DFCS_BUTTONPUSH)) == DFCS_BUTTONCHECK) {
        // A check box: a sunken white square, checked with a cross.
        afx::detail::FillColour(*dc, r, GetSysColor(COLOR_WINDOW));
        afx::detail::Frame3d(*dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        if ((state & DFCS_CHECKED) != 0) {
            // The cross keeps clear of the frame: in a 13 pixel box at the origin, its corners lie
            // at 3 and 9.
            const RECT in = afx::detail::Shrink(r, 3);
            afx::detail::Emit(*dc, [&](afx::DrawSurface& s) {
                s.Line(POINT{in.left, in.top}, POINT{in.right - 1, in.bottom - 1}, 0, false);
                s.Line(POINT{in.left, in.bottom - 1}, POINT{in.right - 1, in.top}, 0, false);
            });
        }
        return TRUE;
    }
    afx::detail::FillColour(*dc, r, GetSysColor(COLOR_BTNFACE));
    // DFCS_FLAT is tested first and so overrides pushed and checked.
    if ((state & DFCS_FLAT) != 0) {
        afx::detail::Frame3d(*dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    } else if ((state & (DFCS_PUSHED | DFCS_CHECKED)) != 0) {
        // Pressed and raised use the same four colours in two nested rings. Swapping the dark and
        // light sides is what makes the button look sunken.
        afx::detail::Frame3d(*dc, r, GetSysColor(COLOR_3DDKSHADOW),
                             GetSysColor(COLOR_BTNHIGHLIGHT));
        afx::detail::Frame3d(*dc, afx::detail::Shrink(r, 1), GetSysColor(COLOR_BTNSHADOW),
                             GetSysColor(COLOR_3DLIGHT));
    } else {
        afx::detail::Frame3d(*dc, r, GetSysColor(COLOR_BTNHIGHLIGHT),
                             GetSysColor(COLOR_3DDKSHADOW));
        afx::detail::Frame3d(*dc, afx::detail::Shrink(r, 1), GetSysColor(COLOR_3DLIGHT),
                             GetSysColor(COLOR_BTNSHADOW));
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || rect == nullptr) return FALSE;
    // Works on a copy, so the caller's rectangle is not changed even though the parameter is not
    // const.
    RECT r = *rect;
    if ((edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) != 0) {
        const bool raised = (edge & BDR_RAISEDOUTER) != 0;
        afx::detail::Frame3d(*dc, r, GetSysColor(raised ? COLOR_3DLIGHT : COLOR_BTNSHADOW),
                             GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
        // Moves the inner ring inside the outer one. If only an inner flag is given, this is
        // skipped and the inner ring lands on the rectangle's own edge.
        r = afx::detail::Shrink(r, 1);
    }
    if ((edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) != 0) {
        const bool raised = (edge & BDR_RAISEDINNER) != 0;
        afx::detail::Frame3d(*dc, r, GetSysColor(raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW),
                             GetSysColor(raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT));
    }
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return FALSE;
    // The old position must be copied out before the next line overwrites it.
    if (previous != nullptr) *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return FALSE;
    afx::detail::GdiObject* pen = afx::detail::LookupObject(dc->pen);
    const POINT from = dc->position;
    // The position moves even if no line is drawn, so a chain of LineTo calls stays connected with
    // a null pen or one that has been deleted. The start point has to be saved first.
    dc->position = POINT{x, y};
    if (pen == nullptr || pen->penStyle == PS_NULL) return TRUE;
    afx::detail::Emit(*dc, [&](afx::DrawSurface& s) {
        s.Line(from, POINT{x, y}, pen->colour, pen->penStyle == PS_DOT);
    });
    return TRUE;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return 0;
    const RECT r{left, top, right, bottom};
    // Without a clip the rectangle becomes the clip; otherwise it can only reduce it.
    // {0,0,100,100} cut with {50,50,200,200} leaves {50,50,100,100} and returns 2.
    dc->clip = dc->clip ? afx::detail::IntersectRects(*dc->clip, r) : r;
    return afx::detail::IsRectEmptyValue(*dc->clip) ? 1 : 2;  // NULLREGION : SIMPLEREGION
}

int SaveDC(HDC hdc) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr) return 0;
    dc->saved.push_back(DeviceContext::Saved{dc->font, dc->brush, dc->pen, dc->textColour,
                                             dc->bkColour, dc->bkMode, dc->clip});
    // Levels count from 1, so the result can be passed to RestoreDC as it is, and 0 remains free
    // for failure.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || dc->saved.empty()) return FALSE;
    // A negative value counts back from the newest level, a positive one names a level. With three
    // saved, -1 gives index 2 and 2 gives index 1. Zero, or going back too far, wraps to a huge
    // index that the next check rejects.
    std::size_t index = saved < 0 ? dc->saved.size() - static_cast<std::size_t>(-saved)
                                  : static_cast<std::size_t>(saved) - 1;
    if (index >= dc->saved.size()) return FALSE;
    // Copied because the resize below destroys this entry. The resize also drops the levels saved
    // after it, so each of them can be restored only once.
    const DeviceContext::Saved s = dc->saved[index];
    dc->saved.resize(index);
    dc->font = s.font;
    dc->brush = s.brush;
    dc->pen = s.pen;
    dc->textColour = s.textColour;
    dc->bkColour = s.bkColour;
    dc->bkMode = s.bkMode;
    dc->clip = s.clip;
    return TRUE;
}
