// Resource sets compiled into binaries: parsing the text format and looking
// resources up by module and along the chain.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "afx/cstring.h"
#include "afx/resource.h"
#include "user_internal.h"
#include "win/module.h"

namespace afx {
namespace {

// Holds the resources compiled into the program and its modules, and finds strings, dialogs, menus
// and icons in them. A ResourceRegistration copies its text and files into a set and adds it to
// the one registry, without parsing. The first lookup that reaches a set runs Parser over its text
// once, which fills the maps and collects errors. Lookups given an instance search its set; those
// given none walk the chain, the program's sets first. Templates, images and strings come back as
// pointers into the set, so they last until its registration is destroyed.
struct ResourceSet {
    std::string module;
    std::string text;
    std::map<std::string, std::string> files;
    std::once_flag parsed;
    std::map<UINT, std::string> strings;
    std::map<std::string, DialogTemplate> dialogs;
    std::map<std::string, MenuTemplate> menus;
    std::map<std::string, IconImage> icons;
    std::vector<std::string> errors;
    HINSTANCE handle = nullptr;
};

struct Registry {
    std::mutex lock;
    std::vector<ResourceSet*> sets;
    HINSTANCE current = nullptr;  // AfxSetResourceHandle
};

// Created on first use, so registrations that are static objects find it whatever the order of
// initialization, and not deleted, so their destructors can still use it at exit.
Registry& TheRegistry() {
    static auto* registry = new Registry;
    return *registry;
}

// The characters pass through unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 may have as plain char.
std::string Fold(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Accepts an optional minus and then decimal digits, or 0x with at least one hex digit. "-5" and
// "0x1F" pass; "", "-" and "0x" do not, the last because it falls through to the decimal test and
// fails on the x.
bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        return std::all_of(s.begin() + static_cast<long>(i) + 2, s.end(),
                           [](unsigned char c) { return std::isxdigit(c) != 0; });
    }
    return std::all_of(s.begin() + static_cast<long>(i), s.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Base 0 lets the prefix choose the base: "0x10" is 16, "16" is 16 and "010" is octal 8. Callers
// check IsNumber first.
long ToNumber(const std::string& s) {
    return std::strtol(s.c_str(), nullptr, 0);
}

// The key of a resource name: "#<number>" for numbers, the folded word otherwise.
std::string KeyOfToken(const std::string& token) {
    // The mask keeps 16 bits, the range of a numeric resource name, so 65537 and 1 both give "#1".
    // KeyOf has to build the same keys, or a lookup would miss what the parser stored.
    if (IsNumber(token)) return "#" + std::to_string(ToNumber(token) & 0xFFFF);
    return Fold(token);
}

std::string KeyOf(LPCSTR name) {
    // This test must come first: a numeric name is a small integer in the place of a pointer, and
    // reading name[0] from it would fault. MAKEINTRESOURCE(101) gives "#101".
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    // The text "#101" names the same resource as the number 101. Plain "101" has no mark, so it
    // goes on to Fold and keeps the key "101", which does not match "#101".
    if (name[0] == '#') return "#" + std::to_string(std::strtol(name + 1, nullptr, 10) & 0xFFFF);
    return Fold(name);
}

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits one line into words and quoted texts; false on an unterminated text.
bool Tokenize(const std::string& line, std::vector<Token>& tokens) {
    // Blanks separate tokens, and a carriage return counts as one, so lines ending in CR LF work.
    // A # or a quote has its special meaning only where a token starts: the word a#b stays whole,
    // while "text"#note yields the text and drops the rest.
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token;
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // An escaped n, r or t becomes the control character, and any other escaped
                // character stands for itself, which is how a quote or a backslash gets into a
                // text. A backslash at the very end of the line is kept, but the text is then
                // unterminated anyway.
                if (d == '\\' && i < line.size()) {
                    const char e = line[i++];
                    d = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                }
                token.text += d;
            }
            if (!closed) return false;
            tokens.push_back(std::move(token));
        } else {
            Token token;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                token.text += line[i++];
            }
            tokens.push_back(std::move(token));
        }
    }
    return true;
}

// Adds the bits of one style word to style or exStyle and returns false, changing neither, when
// the word is unknown. A number goes straight into style; then the extended words, those of the
// dialog or control class, and the common ones are tried in turn. Bits are only added, so a word
// cannot take away an earlier one.
bool StyleWord(const std::string& word, const std::string& cls, bool dialog, DWORD* style,
               DWORD* exStyle) {
    static const std::map<std::string, DWORD> common = {
        {"visible", WS_VISIBLE},
        {"disabled", WS_DISABLED},
        {"tabstop", WS_TABSTOP},
        {"group", WS_GROUP},
        {"border", WS_BORDER},
        {"vscroll", WS_VSCROLL},
        {"hscroll", WS_HSCROLL},
        {"child", WS_CHILD},
        {"popup", WS_POPUP},
        {"caption", WS_CAPTION},
        {"sysmenu", WS_SYSMENU},
        {"minimizebox", WS_MINIMIZEBOX},
        {"clipchildren", WS_CLIPCHILDREN},
        {"clipsiblings", WS_CLIPSIBLINGS},
    };
    static const std::map<std::string, DWORD> dialogs = {
        {"modalframe", DS_MODALFRAME},
        {"center", DS_CENTER},
        {"setfont", DS_SETFONT},
        {"control", DS_CONTROL},
    };
    // The same word can mean different bits by owner: "center" is SS_CENTER here but DS_CENTER for
    // a dialog, and "ownerdraw" is BS_OWNERDRAW for a button. That is why the class takes part in
    // the lookup.
    static const std::map<std::string, DWORD> statics = {
        {"left", SS_LEFT},     {"center", SS_CENTER},     {"right", SS_RIGHT},
        {"icon", SS_ICON},     {"notify", SS_NOTIFY},     {"centerimage", SS_CENTERIMAGE},
        {"sunken", SS_SUNKEN}, {"noprefix", SS_NOPREFIX}, {"ownerdraw", SS_OWNERDRAW},
    };
    static const std::map<std::string, DWORD> buttons = {
        {"pushbutton", BS_PUSHBUTTON},   {"defpushbutton", BS_DEFPUSHBUTTON},
        {"checkbox", BS_CHECKBOX},       {"autocheckbox", BS_AUTOCHECKBOX},
        {"radiobutton", BS_RADIOBUTTON}, {"autoradiobutton", BS_AUTORADIOBUTTON},
        {"groupbox", BS_GROUPBOX},       {"ownerdraw", BS_OWNERDRAW},
    };
    static const std::map<std::string, DWORD> edits = {
        {"multiline", ES_MULTILINE},     {"readonly", ES_READONLY},
        {"password", ES_PASSWORD},       {"autohscroll", ES_AUTOHSCROLL},
        {"autovscroll", ES_AUTOVSCROLL}, {"wantreturn", ES_WANTRETURN},
    };
    static const std::map<std::string, DWORD> combos = {
        {"dropdown", CBS_DROPDOWN},
        {"dropdownlist", CBS_DROPDOWNLIST},
    };
    static const std::map<std::string, DWORD> extended = {
        {"ex-toolwindow", WS_EX_TOOLWINDOW},
        {"ex-clientedge", WS_EX_CLIENTEDGE},
        {"ex-staticedge", WS_EX_STATICEDGE},
        {"ex-topmost", WS_EX_TOPMOST},
    };
    const std::string w = Fold(word);
    if (IsNumber(w)) {
        *style |= static_cast<DWORD>(ToNumber(w));
        return true;
    }
    if (auto it = extended.find(w); it != extended.end()) {
        *exStyle |= it->second;
        return true;
    }
    // Stays null for a class without a table of its own; such a control can still use numbers,
    // extended words and common words.
    const std::map<std::string, DWORD>* specific = nullptr;
    const std::string c = Fold(cls);
    if (dialog) {
        specific = &dialogs;
    } else if (c == "static") {
        specific = &statics;
    } else if (c == "button") {
        specific = &buttons;
    } else if (c == "edit") {
        specific = &edits;
    } else if (c == "combobox") {
        specific = &combos;
    }
    if (specific != nullptr) {
        if (auto it = specific->find(w); it != specific->end()) {
            *style |= it->second;
            return true;
        }
    }
    if (auto it = common.find(w); it != common.end()) {
        *style |= it->second;
        return true;
    }
    return false;
}

// Reads the text line by line into the set's maps. At most one of dialog_ and menu_ is set, and
// the open block gets each line until its "end", so blocks cannot nest. Both point at map entries,
// which std::map does not move when others are added. A bad line is recorded and parsing goes on
// with the next.
class Parser {
public:
    Parser(ResourceSet& set) : set_(set) {}

    void Run() {
        std::size_t start = 0;
        int number = 0;
        // The <= lets the empty piece after a final newline count as a line. For "a\nb" the pieces
        // start at 0 and 2, then start becomes 4, past the size of 3, and the loop ends.
        while (start <= set_.text.size()) {
            std::size_t end = set_.text.find('\n', start);
            if (end == std::string::npos) end = set_.text.size();
            ++number;
            Line(set_.text.substr(start, end - start), number);
            start = end + 1;
        }
        // A block still open at the end keeps what it has gathered; the error carries the number
        // of the last line.
        if (dialog_ != nullptr || menu_ != nullptr) Error(number, "missing end");
    }

private:
    void Error(int line, const std::string& what) {
        set_.errors.push_back("line " + std::to_string(line) + ": " + what);
    }

    // A number in quotes is refused, since it is text. On failure *value keeps what it had.
    bool Int(const Token& token, int* value) {
        if (token.quoted || !IsNumber(token.text)) return false;
        *value = static_cast<int>(ToNumber(token.text));
        return true;
    }

    void Line(const std::string& line, int n) {
        std::vector<Token> t;
        if (!Tokenize(line, t)) return Error(n, "unterminated text");
        if (t.empty()) return;
        const std::string word = Fold(t[0].text);
        if (dialog_ != nullptr) return DialogLine(word, t, n);
        if (menu_ != nullptr) return MenuLine(word, t, n);
        if (word == "string") {
            int id = 0;
            if (t.size() != 3 || !Int(t[1], &id) || !t[2].quoted)
                return Error(n, "string <id> \"text\"");
            set_.strings[static_cast<UINT>(id)] = t[2].text;
        } else if (word == "icon") {
            if (t.size() != 3) return Error(n, "icon <name> <file>");
            // File names must match exactly, including case, whereas the icon's own name is folded
            // into a key.
            auto file = set_.files.find(t[2].text);
            if (file == set_.files.end()) return Error(n, "no file " + t[2].text);
            IconImage image;
            image.png = file->second;
            // The size is read from the image itself, and the icon is stored only after this
            // succeeds, so a bad file leaves an earlier icon of that name in place.
            if (!detail::PngSize(image.png, &image.width, &image.height)) {
                return Error(n, t[2].text + " is no PNG image");
            }
            set_.icons[KeyOfToken(t[1].text)] = std::move(image);
        } else if (word == "menu") {
            if (t.size() != 2) return Error(n, "menu <name>");
            // A second menu with the same key reuses the entry and starts again empty, so the
            // later definition replaces the earlier one.
            menu_ = &set_.menus[KeyOfToken(t[1].text)];
            *menu_ = MenuTemplate{};
            menu_->name = t[1].text;
        } else if (word == "dialog") {
            // Filled as a local first: the checks below write into it as they go, and a faulty
            // header must not damage a stored dialog. After such an error no block is open, so the
            // lines that follow are read as top-level statements and reported too.
            DialogTemplate d;
            if (t.size() != 6 || !Int(t[2], &d.x) || !Int(t[3], &d.y) || !Int(t[4], &d.cx) ||
                !Int(t[5], &d.cy)) {
                return Error(n, "dialog <name> <x> <y> <width> <height>");
            }
            d.name = t[1].text;
            dialog_ = &set_.dialogs[KeyOfToken(t[1].text)];
            *dialog_ = std::move(d);
        } else {
            Error(n, "unknown statement " + t[0].text);
        }
    }

    void MenuLine(const std::string& word, const std::vector<Token>& t, int n) {
        if (word == "end") {
            menu_ = nullptr;
            return;
        }
        int id = 0;
        if (word != "item" || t.size() != 3 || !Int(t[1], &id) || !t[2].quoted) {
            return Error(n, "item <id> \"text\"");
        }
        menu_->items.push_back(MenuItemTemplate{static_cast<UINT>(id), t[2].text});
    }

    void DialogLine(const std::string& word, const std::vector<Token>& t, int n) {
        if (word == "end") {
            dialog_ = nullptr;
            return;
        }
        if (word == "style") {
            // Token 0 is the keyword. An unknown word is reported, but the other words of the line
            // still take effect.
            for (std::size_t i = 1; i < t.size(); ++i) {
                if (!StyleWord(t[i].text, "", true, &dialog_->style, &dialog_->exStyle)) {
                    Error(n, "unknown dialog style " + t[i].text);
                }
            }
        } else if (word == "caption") {
            if (t.size() != 2 || !t[1].quoted) return Error(n, "caption \"text\"");
            dialog_->caption = t[1].text;
        } else if (word == "font") {
            int points = 0;
            if (t.size() != 3 || !Int(t[1], &points) || points <= 0 || !t[2].quoted) {
                return Error(n, "font <points> \"face\"");
            }
            dialog_->fontPoints = points;
            dialog_->fontFace = t[2].text;
        } else if (word == "control") {
            DialogItemTemplate item;
            // Eight tokens are the minimum, and styles begin at index 8. In: control 5 button "OK"
            // 10 20 50 14 visible tabstop, there are ten tokens, and the last two are styles.
            if (t.size() < 8 || !Int(t[1], &item.id) || !t[3].quoted || !Int(t[4], &item.x) ||
                !Int(t[5], &item.y) || !Int(t[6], &item.cx) || !Int(t[7], &item.cy)) {
                return Error(n, "control <id> <class> \"text\" <x> <y> <width> <height> styles...");
            }
            item.className = t[2].text;
            item.text = t[3].text;
            // Set before the style words are added, so a control is a child window whatever its
            // line says.
            item.style = WS_CHILD;
            for (std::size_t i = 8; i < t.size(); ++i) {
                if (!StyleWord(t[i].text, item.className, false, &item.style, &item.exStyle)) {
                    Error(n, "unknown style " + t[i].text + " for " + item.className);
                }
            }
            dialog_->items.push_back(std::move(item));
        } else {
            Error(n, "unknown dialog statement " + t[0].text);
        }
    }

    ResourceSet& set_;
    DialogTemplate* dialog_ = nullptr;
    MenuTemplate* menu_ = nullptr;
};

// Every reader of the maps comes through here. call_once makes simultaneous first callers wait
// until one has finished parsing; after that the maps are not changed again.
ResourceSet& Parsed(ResourceSet& set) {
    std::call_once(set.parsed, [&] { Parser(set).Run(); });
    return set;
}

HINSTANCE HandleOf(ResourceSet& set) {
    // The first answer is kept, so a set has one handle for its lifetime. A module named "tools"
    // is asked for as "tools.dll"; if it is not loaded, the address of the set serves as a unique,
    // non-null handle.
    if (set.handle == nullptr) {
        HMODULE module = set.module.empty() ? GetModuleHandle(nullptr)
                                            : GetModuleHandle((set.module + ".dll").c_str());
        set.handle = module != nullptr ? module : reinterpret_cast<HINSTANCE>(&set);
    }
    return set.handle;
}

// The sets in lookup order: the program's first.
std::vector<ResourceSet*> Chain() {
    // Returns a copy of the list, so the lock is not held while callers parse sets or ask for
    // handles. Two passes keep the registration order within each group: sets "a", "", "b" come
    // out as "", "a", "b".
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    std::vector<ResourceSet*> chain;
    for (ResourceSet* set : registry.sets) {
        if (set->module.empty()) chain.push_back(set);
    }
    for (ResourceSet* set : registry.sets) {
        if (!set->module.empty()) chain.push_back(set);
    }
    return chain;
}

// Null finds nothing, because HandleOf does not return null.
ResourceSet* SetOf(HINSTANCE instance) {
    for (ResourceSet* set : Chain()) {
        if (HandleOf(*set) == instance) return set;
    }
    return nullptr;
}

// The sets to search for an instance: that one, or the chain for none.
std::vector<ResourceSet*> Search(HINSTANCE instance) {
    if (instance == nullptr) return Chain();
    ResourceSet* set = SetOf(instance);
    // An instance that matches no set gives an empty list, so the lookup fails instead of falling
    // back to the chain.
    return set != nullptr ? std::vector<ResourceSet*>{set} : std::vector<ResourceSet*>{};
}

// Gives the handle of the first set in the chain that passes the test. The set is parsed before
// the test sees it, so the test can read the maps directly.
template <class F>
HINSTANCE FindIn(F&& has) {
    for (ResourceSet* set : Chain()) {
        if (has(Parsed(*set))) return HandleOf(*set);
    }
    return nullptr;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const char* module, const unsigned char* text,
                                           std::size_t textSize, const EmbeddedFile* files,
                                           std::size_t fileCount) {
    // The text and the files are copied by size, so they need no terminating zero and may contain
    // zero bytes. The set is complete before it enters the registry, where other threads can find
    // it.
    auto* set = new ResourceSet;
    set->module = module != nullptr ? module : "";
    set->text.assign(reinterpret_cast<const char*>(text), textSize);
    for (std::size_t i = 0; i < fileCount; ++i) {
        set->files[files[i].path].assign(reinterpret_cast<const char*>(files[i].data),
                                         files[i].size);
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    registry.sets.push_back(set);
    registration_ = set;
}

ResourceRegistration::~ResourceRegistration() {
    auto* set = static_cast<ResourceSet*>(registration_);
    auto& registry = TheRegistry();
    {
        std::lock_guard lock(registry.lock);
        auto& sets = registry.sets;
        sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
        // If this set was the chosen resource handle, the choice is dropped, so
        // AfxGetResourceHandle falls back to the program instead of returning a handle that is
        // gone.
        if (set != nullptr && registry.current == set->handle) registry.current = nullptr;
    }
    // Deleted after leaving the registry, so new lookups cannot reach it. Pointers that earlier
    // lookups returned into this set end here.
    delete set;
}

HINSTANCE ResourceHandleOf(const char* module) {
    // Null and "" both mean the program, whose sets have an empty module name. Names are compared
    // folded, so "Tools" finds "tools".
    const std::string wanted = module != nullptr ? Fold(module) : std::string();
    for (ResourceSet* set : Chain()) {
        if (Fold(set->module) == wanted) return HandleOf(*set);
    }
    return nullptr;
}

HINSTANCE FindStringResource(UINT id) {
    return FindIn([&](ResourceSet& s) { return s.strings.count(id) != 0; });
}

HINSTANCE FindDialogResource(LPCSTR name) {
    // Null must be stopped before KeyOf, which would take it for the resource number 0.
    if (name == nullptr) return nullptr;
    const std::string key = KeyOf(name);
    return FindIn([&](ResourceSet& s) { return s.dialogs.count(key) != 0; });
}

HINSTANCE FindIconResource(LPCSTR name) {
    if (name == nullptr) return nullptr;
    const std::string key = KeyOf(name);
    return FindIn([&](ResourceSet& s) { return s.icons.count(key) != 0; });
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) return nullptr;
    const std::string key = KeyOf(name);
    // The first set with the key wins, so with no instance a dialog in the program hides one of
    // the same name in a module.
    for (ResourceSet* set : Search(instance)) {
        auto& dialogs = Parsed(*set).dialogs;
        if (auto it = dialogs.find(key); it != dialogs.end()) return &it->second;
    }
    return nullptr;
}

const MenuTemplate* FindMenuTemplate(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) return nullptr;
    const std::string key = KeyOf(name);
    for (ResourceSet* set : Search(instance)) {
        auto& menus = Parsed(*set).menus;
        if (auto it = menus.find(key); it != menus.end()) return &it->second;
    }
    return nullptr;
}

std::vector<std::string> ResourceErrors(HINSTANCE instance) {
    ResourceSet* set = SetOf(instance);
    return set != nullptr ? Parsed(*set).errors : std::vector<std::string>{"no such resources"};
}

std::vector<std::string> CheckResourceText(const std::string& text,
                                           const std::vector<std::string>& files) {
    // A local set that does not enter the registry: the text is parsed by the same rules, but its
    // resources stay invisible to lookups and vanish on return.
    ResourceSet set;
    set.text = text;
    for (const std::string& file : files) {
        // A stand-in PNG header of 16 by 16 pixels for each named file.
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
        set.files[file] = png;
    }
    return Parsed(set).errors;
}

namespace detail {

const IconImage* FindIconImage(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) return nullptr;
    const std::string key = KeyOf(name);
    for (ResourceSet* set : Search(instance)) {
        auto& icons = Parsed(*set).icons;
        if (auto it = icons.find(key); it != icons.end()) return &it->second;
    }
    return nullptr;
}

const std::string* FindString(HINSTANCE instance, UINT id) {
    for (ResourceSet* set : Search(instance)) {
        auto& strings = Parsed(*set).strings;
        if (auto it = strings.find(id); it != strings.end()) return &it->second;
    }
    return nullptr;
}

}  // namespace detail
}  // namespace afx

HINSTANCE AfxGetResourceHandle() {
    auto& registry = afx::TheRegistry();
    {
        std::lock_guard lock(registry.lock);
        if (registry.current != nullptr) return registry.current;
    }
    HINSTANCE program = afx::ResourceHandleOf("");
    return program != nullptr ? program : GetModuleHandle(nullptr);
}

void AfxSetResourceHandle(HINSTANCE instance) {
    auto& registry = afx::TheRegistry();
    std::lock_guard lock(registry.lock);
    registry.current = instance;
}

HINSTANCE AfxGetInstanceHandle() {
    return GetModuleHandle(nullptr);
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    const std::string* text = afx::detail::FindString(instance, id);
    // Checked before the subtraction below, since a size of 0 would turn into a huge unsigned
    // count. An empty text also returns 0, but it does write the terminator.
    if (text == nullptr || buffer == nullptr || size <= 0) return 0;
    // One place is kept for the terminator: "Hello" with a size of 4 copies "Hel" and returns 3.
    const std::size_t n = std::min(text->size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL CString::LoadString(UINT id) {
    // The null instance searches the whole chain. When the id is missing, the string keeps its old
    // value.
    const std::string* text = afx::detail::FindString(nullptr, id);
    if (text == nullptr) return FALSE;
    *this = CString(*text);
    return TRUE;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    return static_cast<HICON>(
        static_cast<void*>(LoadImage(instance, name, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                     GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR)));
}

HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type != IMAGE_ICON) return nullptr;
    const afx::IconImage* found = afx::detail::FindIconImage(instance, name);
    if (found == nullptr) return nullptr;
    // Copied because the requested size is written into it; the image in the set keeps its own
    // size for later calls.
    afx::IconImage image = *found;
    // A zero size means the system icon size with this flag, and the image's own size without it:
    // a 48 by 48 image asked for with cx 16, cy 0 and no flag becomes 16 by 48.
    if ((flags & LR_DEFAULTSIZE) != 0) {
        if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
        if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
    }
    if (cx > 0) image.width = cx;
    if (cy > 0) image.height = cy;
    return reinterpret_cast<HANDLE>(afx::detail::MakeIcon(image));
}
