// Icons and image lists.
#include <algorithm>

#include "live_set.h"
#include "user_internal.h"

// Keeps icons and image lists in two tables of live pointers and draws their pictures on device
// contexts. An icon handle is the address of its data, and an image list handle points directly at
// this structure; both are checked against their table before use. Adding an icon to a list stores
// a copy of its picture, so the two have separate lifetimes. Icon and list drawing meet in
// DrawImageOn, which applies the context's clip, and PngSize reads a picture's dimensions from its
// header without decoding it.
struct HIMAGELIST__ {
    int cx = 16;
    int cy = 16;
    std::vector<afx::IconImage> images;
};

namespace afx::detail {
namespace {

// Separate sets keep the two handle kinds apart: an icon handle is not found among the lists, nor
// a list among the icons.
struct IconTable {
    LiveSet<IconData> icons;
    LiveSet<HIMAGELIST__> lists;
};

IconTable& Icons() {
    static auto* table = new IconTable;
    return *table;
}

HIMAGELIST__* LookupList(HIMAGELIST list) {
    return Icons().lists.Find(list);
}

// The cast to unsigned char comes first because a plain char may be signed, and a byte such as
// 0x80 would then smear ones over the higher bits. Bytes 0, 0, 1, 0 give 256. The caller must make
// sure that at + 3 is inside the string.
std::uint32_t BigEndian32(const std::string& s, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

void DrawImageOn(HDC hdc, const IconImage& image, const ImageDraw& how) {
    DeviceContext* dc = LookupDC(hdc);
    if (dc == nullptr || dc->surface == nullptr) return;
    // The clip is set for this one picture and then cleared, so it does not affect other contexts
    // that share the surface.
    if (dc->clip) dc->surface->Clip(&*dc->clip);
    dc->surface->Image(image, how);
    if (dc->clip) dc->surface->Clip(nullptr);
}

}  // namespace

bool PngSize(const std::string& png, int* width, int* height) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of "IHDR",
    // then 4 each for width and height. The size test comes first so that the later reads stay in
    // range.
    if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 ||
        png.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    const std::uint32_t w = BigEndian32(png, 16);
    const std::uint32_t h = BigEndian32(png, 20);
    // The limit also keeps the values well inside int for the casts below. On failure the outputs
    // are left untouched.
    if (w == 0 || h == 0 || w > 4096 || h > 4096) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

IconData* LookupIcon(HICON icon) {
    auto* data = reinterpret_cast<IconData*>(icon);
    return Icons().icons.Find(data);
}

// The caller owns the new icon and ends its life with DestroyIcon.
HICON MakeIcon(const IconImage& image) {
    auto* data = new IconData{image};
    Icons().icons.Insert(data);
    return reinterpret_cast<HICON>(data);
}

}  // namespace afx::detail

namespace afx {

bool IconImageOf(HICON icon, IconImage* image) {
    detail::IconData* data = detail::LookupIcon(icon);
    if (data == nullptr || image == nullptr) return false;
    *image = data->image;
    return true;
}

}  // namespace afx

using afx::detail::IconData;
using afx::detail::LookupIcon;

BOOL DestroyIcon(HICON icon) {
    IconData* data = LookupIcon(icon);
    if (data == nullptr) return FALSE;
    // Removed from the table before the delete, so a later lookup cannot return freed memory.
    afx::detail::Icons().icons.Erase(data);
    delete data;
    return TRUE;
}

HICON CopyIcon(HICON icon) {
    IconData* data = LookupIcon(icon);
    // The copy is registered as an icon of its own and needs its own DestroyIcon.
    return data != nullptr ? afx::detail::MakeIcon(data->image) : nullptr;
}

BOOL GetIconSize(HICON icon, SIZE* size) {
    IconData* data = LookupIcon(icon);
    if (data == nullptr || size == nullptr) return FALSE;
    size->cx = data->image.width;
    size->cy = data->image.height;
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    IconData* data = LookupIcon(icon);
    if (data == nullptr) return FALSE;
    afx::detail::DrawImageOn(
        hdc, data->image, afx::ImageDraw{x, y, data->image.width, data->image.height, CLR_NONE, 0});
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
    IconData* data = LookupIcon(icon);
    if (data == nullptr) return FALSE;
    // A width or height of zero or less means the picture's own size, decided for each side
    // separately: 32 and 0 on a 16 by 16 icon draws 32 by 16.
    afx::detail::DrawImageOn(hdc, data->image,
                             afx::ImageDraw{x, y, cx > 0 ? cx : data->image.width,
                                            cy > 0 ? cy : data->image.height, CLR_NONE, 0});
    return TRUE;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    // The cell size must be positive because ImageList_DrawEx uses it whenever no size is given.
    // The flags and the two capacity arguments are ignored; the list grows as needed.
    if (cx <= 0 || cy <= 0) return nullptr;
    auto* list = new HIMAGELIST__;
    list->cx = cx;
    list->cy = cy;
    afx::detail::Icons().lists.Insert(list);
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (afx::detail::LookupList(list) == nullptr) return FALSE;
    afx::detail::Icons().lists.Erase(list);
    delete list;
    return TRUE;
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    // Index -1 makes ImageList_ReplaceIcon append, and its result is the new index.
    return ImageList_ReplaceIcon(list, -1, icon);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    HIMAGELIST__* l = afx::detail::LookupList(list);
    IconData* data = LookupIcon(icon);
    if (l == nullptr || data == nullptr) return -1;
    afx::IconImage image = data->image;
    if (index < 0) {
        l->images.push_back(std::move(image));
        return static_cast<int>(l->images.size()) - 1;
    }
    // Replacing works on existing entries only: in a list of three, index 3 fails with -1 and does
    // not append.
    if (static_cast<std::size_t>(index) >= l->images.size()) return -1;
    l->images[static_cast<std::size_t>(index)] = std::move(image);
    return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    HIMAGELIST__* l = afx::detail::LookupList(list);
    if (l == nullptr) return FALSE;
    // A negative index empties the list, and does so successfully even if it is already empty.
    if (index < 0) {
        l->images.clear();
        return TRUE;
    }
    if (static_cast<std::size_t>(index) >= l->images.size()) return FALSE;
    // Later pictures move down by one, so indexes a caller has kept beyond this one must be
    // adjusted.
    l->images.erase(l->images.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    HIMAGELIST__* l = afx::detail::LookupList(list);
    return l != nullptr ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC hdc, int x, int y, int dx, int dy, COLORREF,
                      COLORREF foreground, UINT style) {
    HIMAGELIST__* l = afx::detail::LookupList(list);
    if (l == nullptr || index < 0 || static_cast<std::size_t>(index) >= l->images.size()) {
        return FALSE;
    }
    // Pictures keep their own size in the list and are fitted to the cell when drawn, unless dx or
    // dy says otherwise. A blend percentage of 0 is the plain, untinted case.
    afx::ImageDraw how{x, y, dx > 0 ? dx : l->cx, dy > 0 ? dy : l->cy, CLR_NONE, 0};
    if ((style & (ILD_BLEND25 | ILD_BLEND50)) != 0) {
        // CLR_DEFAULT and CLR_NONE name no real tint, so the highlight colour is used, giving the
        // usual selected look.
        how.blendColour = foreground == CLR_DEFAULT || foreground == CLR_NONE
                              ? GetSysColor(COLOR_HIGHLIGHT)
                              : foreground;
        // If both blend flags are set, the stronger one wins.
        how.blendPercent = (style & ILD_BLEND50) != 0 ? 50 : 25;
    }
    afx::detail::DrawImageOn(hdc, l->images[static_cast<std::size_t>(index)], how);
    return TRUE;
}
