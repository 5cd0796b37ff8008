// The user's actions on the line, as the client calls them on the controller and
// the controller passes them to its current state. Each returns whether the action
// was accepted.
#pragma once

#include "win/types.h"

class IKuvMethod {
public:
    virtual bool DeleteUser() = 0;
    virtual bool Call(const char* toSipUri, const char* toName, int sendType) = 0;
    virtual bool CallCancel() = 0;
    virtual bool Answer() = 0;
    virtual bool Reject(int answerType) = 0;
    virtual bool Hold() = 0;
    virtual bool Unhold() = 0;
    virtual bool Transfer() = 0;
    virtual bool Disconnect() = 0;
    virtual bool SendDTMF(int keyno) = 0;
    virtual bool SendIM(const char* toSipUri, const char* toName, const char* messageText) = 0;
    virtual bool UserActionCancel() = 0;
    virtual bool MoveCallAfterState(UINT command) = 0;
    virtual bool WaitForce() = 0;
    virtual bool SetPresence(int status) = 0;
    virtual bool AddPresence(const char* sipUri) = 0;
    virtual bool DelPresence(const char* sipUri) = 0;
    virtual bool GetPresence(int* status) = 0;
    virtual bool Init(const char* sipUri, const char* name, const char* password,
                      const char* id) = 0;
    virtual bool Exit() = 0;
    virtual bool Isloggedin() = 0;
    virtual bool ToWait() = 0;

protected:
    // Implementations are never deleted through the interface.
    ~IKuvMethod() = default;
};
