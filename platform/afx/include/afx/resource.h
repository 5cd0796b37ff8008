// Resources: string tables, dialog templates, menus and icons.
//
// Each program or library keeps its resources in one text file beside its
// sources, compiled into the binary with kuv_add_resources (afx/cmake). The
// format, one statement per line ("#" starts a comment; texts are in double
// quotes with \" \\ \r \n \t):
//
//   string 57344 "Orvik VoIP Software"
//   icon HAND icons/hand.png            (a PNG file next to the resource file)
//   menu 128
//     item 57665 "E&xit"
//   end
//   dialog VOIPMESSAGEBOX 0 0 159 83     (x y width height in dialog units)
//     style popup caption modalframe center setfont
//     caption "Orvik VoIP Software"
//     font 9 "Times New Roman"
//     control 6001 Static "Message" 30 5 122 43 visible
//   end
//
// Resource names are numbers or words (words compare without regard to case).
// Style words of dialogs: popup child visible disabled caption sysmenu border
// minimizebox modalframe center setfont clipchildren clipsiblings; of
// controls (always children): visible disabled tabstop group border vscroll
// hscroll, Static: left center right icon notify centerimage sunken noprefix
// ownerdraw, Button: pushbutton defpushbutton checkbox autocheckbox
// radiobutton autoradiobutton groupbox ownerdraw, Edit: multiline readonly
// password autohscroll autovscroll wantreturn, ComboBox: dropdown
// dropdownlist; ex-toolwindow ex-clientedge ex-staticedge ex-topmost on
// either; a number is OR-ed in as it stands.
#pragma once

#include <string>
#include <vector>

#include "afx/gdi.h"
#include "afx/user.h"

#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// Dialog template styles.
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L
#define DS_CONTROL 0x0400L

#define LR_DEFAULTCOLOR 0x0000
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

namespace afx {

struct DialogItemTemplate {
    int id = 0;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct DialogTemplate {
    std::string name;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string caption;
    std::string fontFace;
    int fontPoints = 0;  // 0: no template font (the default GUI font)
    std::vector<DialogItemTemplate> items;
};

struct MenuItemTemplate {
    UINT id = 0;
    std::string text;
};

struct MenuTemplate {
    std::string name;
    std::vector<MenuItemTemplate> items;
};

// One file compiled into a binary.
struct EmbeddedFile {
    const char* path;
    const unsigned char* data;
    std::size_t size;
};

// Made by the code that kuv_add_resources generates: registers the resources
// of one binary when it is loaded and withdraws them when it is unloaded.
// `module` is the binary's module name ("KuvUIBase"), empty for the program.
class ResourceRegistration {
public:
    ResourceRegistration(const char* module, const unsigned char* text, std::size_t textSize,
                         const EmbeddedFile* files, std::size_t fileCount);
    ~ResourceRegistration();
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    void* registration_ = nullptr;
};

// The resources of a module by its name ("KuvUIBase"; empty: the program's).
HINSTANCE ResourceHandleOf(const char* module);
// The first set of the chain (the program's first, then the libraries' in the
// order they were loaded) that holds the resource; nullptr when none does.
HINSTANCE FindStringResource(UINT id);
HINSTANCE FindDialogResource(LPCSTR name);
HINSTANCE FindIconResource(LPCSTR name);
// A template of one set (instance nullptr: the chain); nullptr when missing.
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);
const MenuTemplate* FindMenuTemplate(HINSTANCE instance, LPCSTR name);
// What the parser of a set refused ("line N: ..."); empty when all was read.
std::vector<std::string> ResourceErrors(HINSTANCE instance);
// Parses a resource text on its own (the files are looked up in `files`).
std::vector<std::string> CheckResourceText(const std::string& text,
                                           const std::vector<std::string>& files);

}  // namespace afx

#define IMAGE_CURSOR 2
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
HINSTANCE AfxGetInstanceHandle();
// instance nullptr: the chain. The number of characters copied (0: none).
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
// IMAGE_ICON only: the icon at cx by cy (0: its own size).
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
