// Filling the colour table.
#include "colour_table.h"

namespace {

constexpr COLORREF kGreenLight = 0x73E673, kGreenDark = 0x52B152;
// The red byte is the lowest one: 0x7F7FFF is red 255, green 127, blue 127, and 0x0000C0 is red
// 192 alone.
constexpr COLORREF kRedLight = 0x7F7FFF, kRedDark = 0x0000C0;
constexpr COLORREF kBlueLight = 0xFF9999, kBlueDark = 0xCC0000;
constexpr COLORREF kYellowLight = 0x00D2E6, kYellowDark = 0x009DAD;
constexpr COLORREF kDeepBlueLight = 0xFF9935, kDeepBlueDark = 0xCC0000;

// Face takes both words from the system's button face colour; GreenBlue joins the light green to
// the dark blue.
enum class Pair { Green, Red, Blue, Yellow, DeepBlue, Face, GreenBlue };

// The 22 triples at 17, 20, ... 80: their light and dark words (the third is HL).
constexpr Pair kTriples[] = {
    Pair::Green, Pair::Red,    Pair::Red,       Pair::Blue,     Pair::Green,  Pair::Face,
    Pair::Green, Pair::Blue,   Pair::GreenBlue, Pair::Green,    Pair::Red,    Pair::Green,
    Pair::Red,   Pair::Yellow, Pair::DeepBlue,  Pair::DeepBlue, Pair::Yellow, Pair::Blue,
    Pair::Green, Pair::Face,   Pair::Yellow,    Pair::Yellow};
// The count ties the list to the fixed indices: 17 + 22 * 3 = 83, the first word set after the
// loop. A 23rd triple would fill 83 to 85 and then be overwritten there.
static_assert(std::size(kTriples) == 22);

}  // namespace

// Writes every one of the 90 words. The system colours are copied, so a later change of them shows
// only after another call.
void CKuvColourTable::Fill() {
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF hlt = GetSysColor(COLOR_HIGHLIGHTTEXT);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    auto& c = m_colours;
    c[0] = 0xFFFFFF;
    for (int i = 1; i <= 8; ++i) c[i] = 0xF2F2F2;
    c[9] = text;
    c[10] = c[11] = hlt;
    c[12] = c[13] = face;
    c[14] = hl;
    c[15] = 0x6B6B6B;
    c[16] = 0xFFFF00;
    // Triple i, counted from 0, starts at 17 + 3 * i. GreenBlue is number 8, so it fills 41 with
    // light green, 42 with dark blue and 43 with the highlight colour.
    std::size_t index = 17;
    for (Pair pair : kTriples) {
        // Both start as the face colour, which is why the Face case has nothing to assign.
        COLORREF light = face;
        COLORREF dark = face;
        switch (pair) {
            case Pair::Green:
                light = kGreenLight;
                dark = kGreenDark;
                break;
            case Pair::Red:
                light = kRedLight;
                dark = kRedDark;
                break;
            case Pair::Blue:
                light = kBlueLight;
                dark = kBlueDark;
                break;
            case Pair::Yellow:
                light = kYellowLight;
                dark = kYellowDark;
                break;
            case Pair::DeepBlue:
                light = kDeepBlueLight;
                dark = kDeepBlueDark;
                break;
            case Pair::GreenBlue:
                light = kGreenLight;
                dark = kBlueDark;
                break;
            case Pair::Face:
                break;
        }
        c[index] = light;
        c[index + 1] = dark;
        c[index + 2] = hl;
        index += 3;
    }
    c[83] = 0xBFDFBF;
    c[84] = 0xBFBFFF;
    c[85] = 0xBFDFBF;
    c[86] = c[87] = 0xDFBFDF;
    c[88] = c[89] = 0xD9D9B2;
}
