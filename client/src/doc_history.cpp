// The document's local history: storing an entry, rebuilding the lists from
// the marker files and writing the history script that the history page reads.
#include <algorithm>
#include <memory>
#include <vector>

#include "client_doc.h"
#include "history_names.h"
#include "replace_file.h"
#include "ui-base/kuv_file_util.h"
#include "win/file.h"

namespace {

// Makes the folder when no folder of that name is there.
void EnsureFolder(const CString& folder) {
    if (!CKuvFileHelper::FindFolder(folder)) CreateDirectoryA(folder, nullptr);
}

}  // namespace

CString CKuvClientDoc::GetHistoryUserFolder() const {
    return m_strHistoryFolder + "/" + KuvEncodeHistoryFolderName(m_strId);
}

BOOL CKuvClientDoc::SetKuvHistoryData(int nKind) {
    const CTime now = CTime::GetCurrentTime();
    if (nKind != kKuvHistorySent && nKind != kKuvHistoryReceived && nKind != kKuvHistoryMissed) {
        return FALSE;
    }
    if (m_bServer) return SendKuvHistoryData(nKind);
    StoreHistoryEntry(now, m_strTargetName, m_strTargetUri, nKind);
    return TRUE;
}

void CKuvClientDoc::StoreHistoryEntry(const CTime& time, LPCTSTR name, LPCTSTR uri, int nKind) {
    const CString folder = GetHistoryUserFolder();
    EnsureFolder(m_strHistoryFolder);
    EnsureFolder(folder);
    auto item = std::make_unique<CKuvHistoryItem>(time, name, uri, nKind);
    item->CreateMarkerFile(folder);
    CKuvHistoryList& list = nKind == kKuvHistorySent ? m_sentHistory : m_receivedHistory;
    list.AddWithLimit(std::move(item), folder, m_nPrivateHistoryNum);
}

void CKuvClientDoc::LoadHistory() {
    const CString folder = GetHistoryUserFolder();
    const CString pattern = folder + "/*.kuv*";
    m_sentHistory.RemoveAllItems();
    m_receivedHistory.RemoveAllItems();

    // The entries in the order of their times (the names begin with them),
    // so that a folder holding more than a list takes loses its oldest ones.
    std::vector<std::unique_ptr<CKuvHistoryItem>> items;
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            if (auto item = CKuvHistoryItem::FromFileName(data.cFileName)) {
                items.push_back(std::move(item));
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a->GetTime().str() != b->GetTime().str()
                   ? a->GetTime().str() < b->GetTime().str()
                   : a->GetFileName().str() < b->GetFileName().str();
    });
    for (auto& item : items) {
        CKuvHistoryList& list =
            item->GetKind() == kKuvHistorySent ? m_sentHistory : m_receivedHistory;
        list.AddWithLimit(std::move(item), folder, m_nPrivateHistoryNum);
    }
    WriteHistoryScript();
}

void CKuvClientDoc::WriteHistoryScript() {
    if (m_bServer) return;
    const DWORD attributes = GetFileAttributesA(m_strHistoryScript);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;  // the page's installation provides the script; it is not made here
    }
    KuvReplaceFile(m_strHistoryScript, [this](HANDLE file) {
        return m_receivedHistory.WriteScript(file, 1) && m_sentHistory.WriteScript(file, 2);
    });
}
