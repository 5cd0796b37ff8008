// The SIP notifications as the controller passes them to the current state, one
// handler per notification (the answer record split by its result).
#pragma once

#include "sip-control/kuv_sip_notify.h"

class IKuvEvent {
public:
    virtual void Registerd(KUV_RegisterMsg* msg) = 0;
    virtual void Unregisterd(KUV_UnregisterMsg* msg) = 0;
    virtual void Holded(KUV_HoldMsg* msg) = 0;
    virtual void Unholded(KUV_UnholdMsg* msg) = 0;
    virtual void Disconnected(KUV_CallEndMsg* msg) = 0;
    virtual void Transferd(KUV_TransferMsg* msg) = 0;
    virtual void Received(KUV_CallMsg* msg) = 0;
    virtual void CallAnswerd(KUV_AnserMsg* msg) = 0;
    virtual void CallRejected(KUV_AnserMsg* msg) = 0;
    virtual void CallBusy(KUV_AnserMsg* msg) = 0;
    virtual void CallNotFound(KUV_AnserMsg* msg) = 0;
    virtual void CallNG(KUV_AnserMsg* msg) = 0;
    virtual void IMReceived(KUV_IMReceiveMsg* msg) = 0;
    virtual void IMSended(KUV_IMSendMsg* msg) = 0;
    virtual void PresenceSet(KUV_SetPresenceMsg* msg) = 0;
    virtual void PresenceChenged(KUV_ChangePresenceMsg* msg) = 0;

protected:
    ~IKuvEvent() = default;
};
