// The SIP control interface: the abstract controls of one user's SIP account
// (CKuvSip), of one call (CKuvCall), of one text-message exchange (CKuvIM) and
// of presence (CKuvPresence). Every operation is virtual with a default body; a
// control library overrides what it supports.
//
// References: a control is made only by its CKuvSip (or by the control library
// for what a peer opens) and released only through that CKuvSip's Destroy
// operation of its family; making gives one reference, the control library adds
// one for every notification that names it, the last release deletes it.
#pragma once

#include "win/types.h"

class CKuvSip;
class CKuvSipEvent;

class CKuvCall {
public:
    CKuvCall(const CKuvCall&) = delete;
    CKuvCall& operator=(const CKuvCall&) = delete;
    virtual ~CKuvCall();

    // Results: nonzero for success.
    virtual int Call(const char* fromSipUri, const char* fromName, const char* toSipUri,
                     const char* toName, int sendType);
    // answerType: 1 accept, 2 reject (decline), 3 busy.
    virtual int CallAnswer(int answerType, int sendType);
    virtual int CallCancel();
    virtual int SendDTMF(int keyno);
    virtual int CallEnd();
    virtual int Hold();
    virtual int Unhold();
    // Hands the peer of this held call to the peer of `other` (attended transfer).
    virtual int Transfer(CKuvCall* other);
    virtual int VoiceSendControl(int sendType);
    virtual int SetSipUri(const char* sipUri);
    virtual int SetName(const char* Name);
    // Copy the peer's URI or display name, zero-terminated, into a buffer that
    // the caller makes large enough.
    virtual int GetSipUri(char* buffer);
    virtual int GetName(char* buffer);
    // A mask of the call functions the implementation supports.
    virtual int CallFunctionCheck();

protected:
    // Whether both denote the same call; the default says yes.
    virtual bool Equals(CKuvCall* other);

public:
    // What Equals of this (left-hand, existing) control says about `other`.
    bool operator==(CKuvCall* other) { return Equals(other); }
    // The CKuvSip that made the call and releases it.
    CKuvSip* GetOwner() const { return m_pOwner; }

protected:
    explicit CKuvCall(CKuvSip* owner);

private:
    CKuvSip* const m_pOwner;
};

class CKuvIM {
public:
    CKuvIM(const CKuvIM&) = delete;
    CKuvIM& operator=(const CKuvIM&) = delete;
    virtual ~CKuvIM();

    // 1 when the message was sent; its outcome arrives as a send notification.
    virtual int SendIM(const char* fromSipUri, const char* fromName, const char* toSipUri,
                       const char* toName, const char* messageText);
    virtual int SetSipUri(const char* sipUri);
    virtual int SetName(const char* Name);
    virtual int GetSipUri(char* buffer);
    virtual int GetName(char* buffer);
    virtual int IMFunctionCheck();

protected:
    virtual bool Equals(CKuvIM* other);

public:
    bool operator==(CKuvIM* other) { return Equals(other); }
    CKuvSip* GetOwner() const { return m_pOwner; }

protected:
    explicit CKuvIM(CKuvSip* owner);

private:
    CKuvSip* const m_pOwner;
};

class CKuvPresence {
public:
    CKuvPresence(const CKuvPresence&) = delete;
    CKuvPresence& operator=(const CKuvPresence&) = delete;
    virtual ~CKuvPresence();

    virtual int AddPresence(const char* sipUri);
    virtual int DeletePresence(const char* sipUri);
    virtual int SetSipUri(const char* sipUri);
    virtual int SetName(const char* Name);
    virtual int SetPresence(int status, int detail);
    virtual int GetSipUri(char* buffer);
    virtual int GetName(char* buffer);
    virtual int GetPresence(int* status);
    virtual int PresencelFunctionCheck();

protected:
    virtual bool Equals(CKuvPresence* other);

public:
    bool operator==(CKuvPresence* other) { return Equals(other); }
    CKuvSip* GetOwner() const { return m_pOwner; }

protected:
    explicit CKuvPresence(CKuvSip* owner);

private:
    CKuvSip* const m_pOwner;
};

class CKuvSip {
public:
    CKuvSip();
    CKuvSip(const CKuvSip&) = delete;
    CKuvSip& operator=(const CKuvSip&) = delete;
    virtual ~CKuvSip();

    // callType: 0 a call the user places, 1 a call a peer offers. A new control
    // with one reference, or none when no further control can be made.
    virtual CKuvCall* CreateKuvCall(int callType);
    virtual CKuvIM* CreateKuvIM();
    virtual CKuvPresence* CreateKuvPresence();
    // Release one reference; the last one deletes the control.
    virtual void DestroyKuvCall(CKuvCall* call);
    virtual void DestroyKuvIM(CKuvIM* im);
    virtual void DestroyKuvPresence(CKuvPresence* presence);
    // Stores the poster and returns 1; an override calls this first.
    virtual int InitSipControl(CKuvSipEvent* pSipEvent);
    virtual int EndSipControl();
    // The outcome arrives as a register (unregister) notification.
    virtual int RegisterUser(const char* id, const char* password, const char* sipUri,
                             const char* name);
    virtual int DeleteUser();
    // The number of the last error, 0 when there is none.
    virtual unsigned int GetErrorNo();

    // The poster given to InitSipControl, or none.
    CKuvSipEvent* GetSipEvent() const { return m_pSipEvent; }

    // Notification forwarders: each hands its arguments to the poster's operation
    // of the same name and returns its result (1 posted, 0 not); 0 without a
    // poster. The control library adds the notification's reference first.
    int RegisterNotify(int result);
    int UnregisterNotify(int result);
    int CallNotify(CKuvCall* call);
    int AnswerNotify(CKuvCall* call, int result);
    int TransferNotify(CKuvCall* call, int result);
    int CallEndNotify(CKuvCall* call, int result);
    int HoldNotify(CKuvCall* call, int result);
    int UnholdNotify(CKuvCall* call, CKuvCall* otherCall, int kind, int result);
    int IMReceiveNotify(CKuvIM* im, const char* receiveText);
    int IMSendNotify(CKuvIM* im, int result);
    int PresenceAddNotify(CKuvPresence* presence, int result);
    int PresenceDeleteNotify(CKuvPresence* presence, int result);
    int PresenceSetNotify(CKuvPresence* presence, int result);
    int PresenceChangeNotify(CKuvPresence* presence, int result);

protected:
    CKuvSipEvent* m_pSipEvent = nullptr;
};

// Holds one CKuvSip; kept for the interface's completeness.
class CKumSipControl {
public:
    CKumSipControl(const CKumSipControl&) = delete;
    CKumSipControl& operator=(const CKumSipControl&) = delete;
    virtual ~CKumSipControl();

protected:
    explicit CKumSipControl(CKuvSip* sip);

    CKuvSip* m_pKuvSip;
};
