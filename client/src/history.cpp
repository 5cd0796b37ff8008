// Entries of the local history and their lists.
#include "history.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "history_names.h"
#include "ui-base/kuv_file_util.h"
#include "win/file.h"
#include "win/sync.h"  // CloseHandle

namespace {

// Keeps each history entry in the name of an empty marker file and turns the entries into lines of
// a script. An item builds its file name from its own fields, and FromFileName takes such a name
// apart again, accepting it only if the item would spell it identically. That matters because
// deletion rebuilds the name rather than remembering it. The list owns its items, newest first,
// drops the tail beyond the limit together with its file, and writes one script function with a
// line per item.
constexpr int kTimeDigits = 14;

// One table serves both directions, so a new kind added here can be both written and parsed.
struct KindExtension {
    int kind;
    const char* extension;
};
constexpr KindExtension kExtensions[] = {
    {kKuvHistorySent, "kuvsnd"},
    {kKuvHistoryReceived, "kuvrcv"},
    {kKuvHistoryMissed, "kuvlev"},
};

const char* ExtensionOf(int kind) {
    for (const KindExtension& e : kExtensions) {
        if (e.kind == kind) return e.extension;
    }
    // An unknown kind yields a name ending in ".", which FromFileName refuses.
    return "";
}

bool KindOf(const std::string& extension, int* kind) {
    for (const KindExtension& e : kExtensions) {
        if (extension == e.extension) {
            *kind = e.kind;
            return true;
        }
    }
    return false;
}

bool IsTime(const std::string& text) {
    // Checks the form only, not the calendar: 14 nines would pass.
    if (text.size() != kTimeDigits) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

CString PathIn(LPCTSTR folder, const CString& name) {
    return CString(folder != nullptr ? folder : "") + "/" + name;
}

BOOL WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

CKuvHistoryItem::CKuvHistoryItem(const CTime& time, LPCTSTR name, LPCTSTR uri, int nKind)
    : CKuvHistoryItem(time.Format("%Y%m%d%H%M%S"), name, uri, nKind) {}

CKuvHistoryItem::CKuvHistoryItem(LPCTSTR time, LPCTSTR name, LPCTSTR uri, int nKind)
    : m_strTime(time), m_strName(name), m_strUri(uri), m_nKind(nKind) {}

CString CKuvHistoryItem::GetFileName() const {
    // The encoding escapes both brackets, so the first ")" surely ends the name. Dots are not
    // escaped, which is why the parser looks for the last one: "sip:a.b" becomes "sip_a.b.kuvsnd".
    return m_strTime + "(" + KuvEncodeHistoryField(m_strName) + ")" +
           KuvEncodeHistoryField(m_strUri) + "." + ExtensionOf(m_nKind);
}

void CKuvHistoryItem::CreateMarkerFile(LPCTSTR folder) const {
    // CREATE_NEW fails on an existing file instead of emptying it. Two calls of one kind with the
    // same peer in the same second share one marker.
    HANDLE file = CreateFileA(PathIn(folder, GetFileName()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void CKuvHistoryItem::DeleteMarkerFile(LPCTSTR folder) const {
    CKuvFileHelper::DeleteFileA(PathIn(folder, GetFileName()));
}

BOOL CKuvHistoryItem::WriteScript(HANDLE file, int n) const {
    // The time is checked to be 14 digits wherever it comes from a name; an
    // item made from a clock always has them.
    const std::string& t = m_strTime.str();
    // Skipping an item is not a write failure, so the list goes on; its number stays unused in the
    // script.
    if (!IsTime(t)) return TRUE;
    std::string line = "_members.members[" + std::to_string(n) + "] = new kuvMember( \"";
    // The seconds are dropped: 20110326153000 becomes "2011/03/26 15:30 ".
    line += t.substr(0, 4) + "/" + t.substr(4, 2) + "/" + t.substr(6, 2) + " " + t.substr(8, 2) +
            ":" + t.substr(10, 2) + " ";
    line += KuvEscapeScriptString(m_strName).str();
    line += "\", \"";
    line += KuvEscapeScriptString(m_strUri).str();
    // A missed call shares the received list with the answered and rejected
    // ones; its mark lets the page list it apart.
    line += m_nKind == kKuvHistoryMissed ? "\", \"missed\" );\r\n" : "\" );\r\n";
    return WriteText(file, line);
}

std::unique_ptr<CKuvHistoryItem> CKuvHistoryItem::FromFileName(LPCTSTR fileName) {
    if (fileName == nullptr) return nullptr;
    const std::string name = fileName;
    const std::size_t open = name.find('(');
    if (open == std::string::npos) return nullptr;
    const std::size_t close = name.find(')', open + 1);
    if (close == std::string::npos) return nullptr;
    const std::size_t dot = name.rfind('.');
    // The dot must come after the closing bracket; a dot inside the name does not begin an
    // extension.
    if (dot == std::string::npos || dot < close) return nullptr;
    int kind = 0;
    const std::string time = name.substr(0, open);
    if (!IsTime(time) || !KindOf(name.substr(dot + 1), &kind)) return nullptr;
    const CString peer = KuvDecodeHistoryField(CString(name.substr(open + 1, close - open - 1)));
    const CString uri = KuvDecodeHistoryField(CString(name.substr(close + 1, dot - close - 1)));
    auto item = std::make_unique<CKuvHistoryItem>(time.c_str(), peer, uri, kind);
    // Only the names this history writes: another spelling of the same entry
    // ("%2f", a bare "*") would not be the file that its item deletes.
    if (item->GetFileName().str() != name) return nullptr;
    return item;
}

void CKuvHistoryList::AddWithLimit(std::unique_ptr<CKuvHistoryItem> item, LPCTSTR folder,
                                   int limit) {
    // Lets a caller pass the result of FromFileName on directly, null included.
    if (!item) return;
    // Order is that of the calls, not of the times, so entries have to be added oldest first.
    m_items.push_front(std::move(item));
    // At most one item goes per call: with a limit of 30, the 31st entry removes the oldest. A
    // limit of 0 removes the entry just added.
    if (static_cast<int>(m_items.size()) > limit) {
        m_items.back()->DeleteMarkerFile(folder);
        m_items.pop_back();
    }
}

BOOL CKuvHistoryList::WriteScript(HANDLE file, int number) const {
    char head[64];
    // The number is padded to four digits, so 3 gives CreateMembers0003. The longest int still
    // fits into the 64 bytes.
    std::snprintf(head, sizeof head, "function CreateMembers%04d( _members ){\r\n", number);
    if (!WriteText(file, head)) return FALSE;
    int n = 0;
    for (const auto& item : m_items) {
        // The first failed write ends the output, and what was already written stays in the file.
        if (!item->WriteScript(file, n++)) return FALSE;
    }
    return WriteText(file, "}\r\n");
}
