// Routing through message maps.
#include "afx/cmdtarget.h"

namespace {

// Both ends belong to the range; an entry for a single command has nID equal to nLastID.
bool IdInEntry(const AFX_MSGMAP_ENTRY& entry, UINT nID) {
    return nID >= entry.nID && nID <= entry.nLastID;
}

}  // namespace

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The entry without a function ends the list and the null base ends the chain, so the search
    // loops below stop here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The message travels in the high word of nCode; 0 stands for WM_COMMAND.
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    // CN_UPDATE_COMMAND_UI is a code of its own and not a packed pair, so it is compared whole;
    // splitting it would make its high word look like a message.
    if (nCode != CN_UPDATE_COMMAND_UI) {
        if (HIWORD(nCode) != 0) {
            message = HIWORD(nCode);
        }
        code = LOWORD(nCode);
    }
    // The maps run from the most derived class to the base, so an entry in a derived class hides
    // one for the same command below it.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->pRegistered != nullptr || entry->nMessage != message ||
                entry->nCode != code || !IdInEntry(*entry, nID)) {
                continue;
            }
            // With pHandlerInfo the call is only a question: it reports the handler without
            // running it.
            if (pHandlerInfo != nullptr) {
                pHandlerInfo->pTarget = this;
                pHandlerInfo->pEntry = entry;
                return TRUE;
            }
            AFX_MSGCALL call{nID, nCode, pExtra, 0, 0, nullptr};
            // The first match decides; if its handler returns FALSE, the base maps are not tried.
            return entry->pfn(this, call);
        }
    }
    return FALSE;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message) const {
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        return nullptr;  // these are routed through OnCmdMsg
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->pRegistered != nullptr) {
                // The number of a registered message is known only at run time, so it is read
                // through the pointer at each lookup. 0 means not registered yet and matches
                // nothing.
                if (*entry->pRegistered != 0 && *entry->pRegistered == message) {
                    return entry;
                }
            } else if (entry->nMessage == message && entry->nCode == 0 && entry->nID == 0) {
                return entry;
            }
        }
    }
    return nullptr;
}
