// A control object over the recording fake of the stack, initialised with a config.ini of
// the test's own in a private program folder, and helpers that inject the stack's callbacks.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "callback_codes.h"
#include "control_fixture.h"
#include "control_object.h"
#include "fake_stack.h"
#include "notify_window.h"
#include "sip-control/kuv_sip_event.h"
#include "win/module.h"

namespace adaptor_testing {

// A request whose body is an offer nobody can use: an INVITE made of it is refused at once.
inline _SSipRequestData Request(unsigned long hSip, unsigned long hSession) {
    static char kUnusableOffer[] = "x";
    _SSipRequestData data{};
    data.hSip = hSip;
    data.hSession = hSession;
    data.sBody = _SSipContent{const_cast<char*>("application/sdp"), 1, kUnusableOffer};
    return data;
}

inline _SSipResponseData Response(unsigned long hSip, unsigned long hSession, unsigned int status,
                                  int kind = SIP_SESSION_CALL) {
    _SSipResponseData data{};
    data.hSip = hSip;
    data.hSession = hSession;
    data.uStatusCode = status;
    data.eSessionKind = kind;
    return data;
}

class AdaptorFixture : public ControlFixture<NotifyWindow> {
protected:
    explicit AdaptorFixture(const std::string& config = "") : ControlFixture(config) {}

    void SetUp() override {
        fake_stack::Reset();
        StartControl();
    }

    void TearDown() override {
        if (control_) {
            control_->EndSipControl();
            control_.reset();
        }
        window_.PumpFor(std::chrono::milliseconds(0));
        poster_.reset();
    }

    CKuvSiplib_Callback* Queue() { return control_->GetKuvSiplib_Callback(); }

    // Waits until the dispatch thread has taken every queued event.
    bool Drained(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (Queue()->GetRemainCallbackCount() != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            usleep(1000);
        }
        // The last handler may still be finishing: it holds the dispatch mutex until then.
        control_->CallbackMutexOn();
        control_->CallbackMutexOff();
        return true;
    }
};

}  // namespace adaptor_testing
