// The local call history: one entry per call (CKuvHistoryItem), kept as an
// empty marker file whose name carries the entry, and the two lists of the
// newest entries (CKuvHistoryList) that the history script shows.
//
// A marker file's name is the time, "(", the name, ")", the URI, "." and the
// kind's extension ("kuvsnd" sent, "kuvrcv" received, "kuvlev" missed), with
// the name and URI encoded (history_names.h): a call to Alice at sip:1001 on
// 26 March 2011 at 15:30:00 is 20110326153000(Alice)sip_1001.kuvsnd.
#pragma once

#include <deque>
#include <memory>

#include "afx/cstring.h"
#include "afx/datetime.h"
#include "win/types.h"

// The kinds of entries.
enum : int {
    kKuvHistorySent = 0,      // an outgoing call
    kKuvHistoryReceived = 1,  // an answered or rejected call
    kKuvHistoryMissed = 2,    // the caller gave up
};

class CKuvHistoryItem {
public:
    // The time as local time in 14 digits ("%Y%m%d%H%M%S").
    CKuvHistoryItem(const CTime& time, LPCTSTR name, LPCTSTR uri, int nKind);
    CKuvHistoryItem(LPCTSTR time, LPCTSTR name, LPCTSTR uri, int nKind);

    CString GetFileName() const;
    // Creates the empty marker file in the folder; an existing file or any
    // failure is ignored (the entry then lives in its list only).
    void CreateMarkerFile(LPCTSTR folder) const;
    void DeleteMarkerFile(LPCTSTR folder) const;
    // Writes the item's line of the history script as number `n`:
    // _members.members[n] = new kuvMember( "YYYY/MM/DD HH:MM name", "uri" );
    // with "missed" as a third argument for a missed call. FALSE when the
    // write fails.
    BOOL WriteScript(HANDLE file, int n) const;

    // The entry a marker file's name stands for, or none when the name does
    // not parse: the time must be 14 digits, then "(", the name up to the next
    // ")", the URI up to the last "." and a known extension, all spelt as
    // GetFileName spells them.
    static std::unique_ptr<CKuvHistoryItem> FromFileName(LPCTSTR fileName);

    const CString& GetTime() const { return m_strTime; }
    const CString& GetName() const { return m_strName; }
    const CString& GetUri() const { return m_strUri; }
    int GetKind() const { return m_nKind; }

private:
    CString m_strTime;
    CString m_strName;
    CString m_strUri;
    int m_nKind;
};

// Items owned by the list, the newest at the head.
class CKuvHistoryList {
public:
    CKuvHistoryList() = default;
    CKuvHistoryList(const CKuvHistoryList&) = delete;
    CKuvHistoryList& operator=(const CKuvHistoryList&) = delete;

    // Adds the item at the head; when the list then holds more than `limit`
    // items, the tail item goes, and its marker file in the folder with it.
    void AddWithLimit(std::unique_ptr<CKuvHistoryItem> item, LPCTSTR folder, int limit);
    // Empties the list; the marker files stay.
    void RemoveAllItems() { m_items.clear(); }
    // Writes the list as the script function of group `number`; FALSE when a
    // write fails.
    BOOL WriteScript(HANDLE file, int number) const;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The item at the index, 0 being the newest.
    const CKuvHistoryItem& GetAt(int index) const {
        return *m_items.at(static_cast<std::size_t>(index));
    }

private:
    std::deque<std::unique_ptr<CKuvHistoryItem>> m_items;
};
