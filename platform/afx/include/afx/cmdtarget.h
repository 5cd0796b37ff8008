// Command targets and their message maps.
//
// A class that handles commands, notifications or window messages derives from
// CCmdTarget (or CWnd), writes DECLARE_MESSAGE_MAP() in its declaration and
//
//   BEGIN_MESSAGE_MAP(CMyTarget, CCmdTarget)
//       ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
//       ON_NOTIFY(KUV_CALLNOTIFY, 1000, OnCall)
//   END_MESSAGE_MAP()
//
// in its source. Each entry holds a thunk: a plain function made from a lambda
// that casts the target to the class of the map and calls the handler through a
// pointer to member of the entry's signature, so that a handler of the wrong
// signature does not compile.
//
// Routing (OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) looks at the target's
// map, then the map of each base in turn; the first entry that matches handles
// it and ends the search:
//   nCode CN_COMMAND           WM_COMMAND entries for nID (ON_COMMAND...), pExtra unused;
//   nCode CN_UPDATE_COMMAND_UI update entries for nID, pExtra the CCmdUI*;
//   nCode CN_NOTIFY(code)      = MAKELONG(code, WM_NOTIFY): ON_NOTIFY entries for
//                              (code, nID), pExtra an AFX_NOTIFY* (header, result);
//   nCode MAKELONG(code, 0)    control notifications of WM_COMMAND (ON_CONTROL).
// Notification codes are compared in their low 16 bits, as they travel in nCode.
// ON_NOTIFY claims the notification whatever its handler does; ON_NOTIFY_EX and
// ON_COMMAND_EX claim it only when the handler returns TRUE. With pHandlerInfo,
// OnCmdMsg only reports the entry that would handle it and calls nothing.
#pragma once

#include "afx/afxdefs.h"
#include "win/messages.h"

class CCmdTarget;
class CCmdUI;

// Marks message handlers in class declarations.
#define afx_msg

#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
#define CN_NOTIFY(code) (MAKELONG((code), WM_NOTIFY))

// What WM_NOTIFY routing carries in pExtra.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Everything a thunk may need; each kind of entry reads its own part.
struct AFX_MSGCALL {
    UINT nID;
    int nCode;
    void* pExtra;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT* pResult;
};

using AFX_PTHUNK = BOOL (*)(CCmdTarget* target, const AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;            // WM_COMMAND, WM_NOTIFY or a window message
    UINT nCode;               // CN_COMMAND, CN_UPDATE_COMMAND_UI or a notification code
    UINT nID;                 // first id of the range
    UINT nLastID;             // last id of the range
    const UINT* pRegistered;  // for a registered message: its id, known at run time
    AFX_PTHUNK pfn;           // nullptr ends the map
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    const AFX_MSGMAP_ENTRY* pEntry;
};

class AFX_EXT_CLASS CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget();

    // TRUE when a handler of this target's maps claimed it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // The window-message entry (ON_MESSAGE, ON_REGISTERED_MESSAGE) for `message`,
    // searched from this class up to the root; nullptr when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state a CN_UPDATE_COMMAND_UI handler sets for one command. The base
// passes Enable and SetText to the window in m_pOther when there is one
// (SetCheck and SetRadio need button windows, which derived classes bring).
class CWnd;
class AFX_EXT_CLASS CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI();

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    // The handler lets the routing go on to the next target.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks `target` to update this command; with `bDisableIfNoHndler` a command
    // that no target handles is disabled. TRUE when an update handler ran.
    BOOL DoUpdate(CCmdTarget* target, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};

// Pointers to the members that each kind of entry calls.
template <class T>
using AfxPmCommand = void (T::*)();
template <class T>
using AfxPmCommandEx = BOOL (T::*)(UINT);
template <class T>
using AfxPmCommandRange = void (T::*)(UINT);
template <class T>
using AfxPmUpdate = void (T::*)(CCmdUI*);
template <class T>
using AfxPmNotify = void (T::*)(NMHDR*, LRESULT*);
template <class T>
using AfxPmNotifyRange = void (T::*)(UINT, NMHDR*, LRESULT*);
template <class T>
using AfxPmNotifyEx = BOOL (T::*)(UINT, NMHDR*, LRESULT*);
template <class T>
using AfxPmMessage = LRESULT (T::*)(WPARAM, LPARAM);

// Runs an update handler with the routing flag handled as the framework does.
template <class T>
BOOL AfxCallUpdateHandler(CCmdTarget* target, CCmdUI* ui, AfxPmUpdate<T> handler) {
    if (ui == nullptr) {
        return FALSE;
    }
    ui->m_bContinueRouting = FALSE;
    (static_cast<T*>(target)->*handler)(ui);
    BOOL claimed = !ui->m_bContinueRouting;
    ui->m_bContinueRouting = FALSE;
    return claimed;
}

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                     \
    }                                                   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;    \
        using TheBaseClass = baseClass;                 \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                                 \
    { 0, 0, 0, 0, nullptr, nullptr }                                                      \
    }                                                                                     \
    ;                                                                                     \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
    return &messageMap;                                                                   \
    }

#define AFX_THIS_CALL(kind, memberFxn) \
    (static_cast<ThisClass*>(target)->*static_cast<kind<ThisClass>>(&ThisClass::memberFxn))

#define ON_COMMAND(id, memberFxn)                         \
    {WM_COMMAND,                                          \
     static_cast<UINT>(CN_COMMAND),                       \
     static_cast<UINT>(id),                               \
     static_cast<UINT>(id),                               \
     nullptr,                                             \
     [](CCmdTarget* target, const AFX_MSGCALL&) -> BOOL { \
         AFX_THIS_CALL(AfxPmCommand, memberFxn)();        \
         return TRUE;                                     \
     }},

// The handler returns TRUE when it handled the command.
#define ON_COMMAND_EX(id, memberFxn)                                \
    {WM_COMMAND,                                                    \
     static_cast<UINT>(CN_COMMAND),                                 \
     static_cast<UINT>(id),                                         \
     static_cast<UINT>(id),                                         \
     nullptr,                                                       \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {      \
         return AFX_THIS_CALL(AfxPmCommandEx, memberFxn)(call.nID); \
     }},

// The handler gets the command id.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                 \
    {WM_COMMAND,                                                \
     static_cast<UINT>(CN_COMMAND),                             \
     static_cast<UINT>(id),                                     \
     static_cast<UINT>(idLast),                                 \
     nullptr,                                                   \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {  \
         AFX_THIS_CALL(AfxPmCommandRange, memberFxn)(call.nID); \
         return TRUE;                                           \
     }},

#define ON_UPDATE_COMMAND_UI(id, memberFxn) ON_UPDATE_COMMAND_UI_RANGE(id, id, memberFxn)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                 \
    {WM_COMMAND,                                                          \
     static_cast<UINT>(CN_UPDATE_COMMAND_UI),                             \
     static_cast<UINT>(id),                                               \
     static_cast<UINT>(idLast),                                           \
     nullptr,                                                             \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {            \
         return AfxCallUpdateHandler<ThisClass>(                          \
             target, static_cast<CCmdUI*>(call.pExtra),                   \
             static_cast<AfxPmUpdate<ThisClass>>(&ThisClass::memberFxn)); \
     }},

// A control notification of WM_COMMAND (the high word of wParam).
#define ON_CONTROL(wNotifyCode, id, memberFxn)            \
    {WM_COMMAND,                                          \
     static_cast<UINT>(static_cast<WORD>(wNotifyCode)),   \
     static_cast<UINT>(id),                               \
     static_cast<UINT>(id),                               \
     nullptr,                                             \
     [](CCmdTarget* target, const AFX_MSGCALL&) -> BOOL { \
         AFX_THIS_CALL(AfxPmCommand, memberFxn)();        \
         return TRUE;                                     \
     }},

#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                    \
    {WM_NOTIFY,                                                                  \
     static_cast<UINT>(static_cast<WORD>(wNotifyCode)),                          \
     static_cast<UINT>(id),                                                      \
     static_cast<UINT>(id),                                                      \
     nullptr,                                                                    \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {                   \
         auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                   \
         if (notify == nullptr) {                                                \
             return FALSE;                                                       \
         }                                                                       \
         AFX_THIS_CALL(AfxPmNotify, memberFxn)(notify->pNMHDR, notify->pResult); \
         return TRUE;                                                            \
     }},

// The handler gets the control id first.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                     \
    {WM_NOTIFY,                                                                                 \
     static_cast<UINT>(static_cast<WORD>(wNotifyCode)),                                         \
     static_cast<UINT>(id),                                                                     \
     static_cast<UINT>(idLast),                                                                 \
     nullptr,                                                                                   \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {                                  \
         auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                                  \
         if (notify == nullptr) {                                                               \
             return FALSE;                                                                      \
         }                                                                                      \
         AFX_THIS_CALL(AfxPmNotifyRange, memberFxn)(call.nID, notify->pNMHDR, notify->pResult); \
         return TRUE;                                                                           \
     }},

// BOOL handler(UINT id, NMHDR*, LRESULT*): claims only when it returns TRUE.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn) ON_NOTIFY_EX_RANGE(wNotifyCode, id, id, memberFxn)
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                    \
    {WM_NOTIFY,                                                                   \
     static_cast<UINT>(static_cast<WORD>(wNotifyCode)),                           \
     static_cast<UINT>(id),                                                       \
     static_cast<UINT>(idLast),                                                   \
     nullptr,                                                                     \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {                    \
         auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                    \
         if (notify == nullptr) {                                                 \
             return FALSE;                                                        \
         }                                                                        \
         return AFX_THIS_CALL(AfxPmNotifyEx, memberFxn)(call.nID, notify->pNMHDR, \
                                                        notify->pResult);         \
     }},

// LRESULT handler(WPARAM, LPARAM) for a window message.
#define ON_MESSAGE(message, memberFxn)                                                      \
    {static_cast<UINT>(message),                                                            \
     0,                                                                                     \
     0,                                                                                     \
     0,                                                                                     \
     nullptr,                                                                               \
     [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL {                              \
         LRESULT result = AFX_THIS_CALL(AfxPmMessage, memberFxn)(call.wParam, call.lParam); \
         if (call.pResult != nullptr) {                                                     \
             *call.pResult = result;                                                        \
         }                                                                                  \
         return TRUE;                                                                       \
     }},

// For a message whose id is registered at run time: `nMessageVariable` is a UINT
// variable (usually static, from RegisterWindowMessage) that the entry reads
// when messages arrive.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                      \
    {0, 0, 0, 0, &(nMessageVariable), [](CCmdTarget* target, const AFX_MSGCALL& call) -> BOOL { \
         LRESULT result = AFX_THIS_CALL(AfxPmMessage, memberFxn)(call.wParam, call.lParam);     \
         if (call.pResult != nullptr) {                                                         \
             *call.pResult = result;                                                            \
         }                                                                                      \
         return TRUE;                                                                           \
     }},
