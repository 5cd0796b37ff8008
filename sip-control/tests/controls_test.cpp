// Defaults of the controls and the forwarders without a usable poster.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"

namespace {

// Pins down what the base classes do when a derived class adds nothing. CBareSip and CBareCall
// only make the bases constructible, so each result comes from the defaults. One list of forwarder
// calls runs twice, first without a poster and then with a poster that has no window, and the
// answer must be 0 both times. The remaining tests cover creation, user and call defaults and the
// comparison of calls.
class CBareSip : public CKuvSip {};

class CBareCall : public CKuvCall {
public:
    explicit CBareCall(CKuvSip* owner) : CKuvCall(owner) {}
};

// Holds one entry for each of the fourteen reports. The lambdas keep the call by pointer, so it
// must outlive the list; IM and presence reports run with a null control.
std::vector<std::function<int(CKuvSip&)>> AllForwarders(CKuvCall* call) {
    return {
        [](CKuvSip& s) { return s.RegisterNotify(1); },
        [](CKuvSip& s) { return s.UnregisterNotify(1); },
        [call](CKuvSip& s) { return s.CallNotify(call); },
        [call](CKuvSip& s) { return s.AnswerNotify(call, 1); },
        [call](CKuvSip& s) { return s.TransferNotify(call, 1); },
        [call](CKuvSip& s) { return s.CallEndNotify(call, 1); },
        [call](CKuvSip& s) { return s.HoldNotify(call, 1); },
        [call](CKuvSip& s) { return s.UnholdNotify(call, nullptr, 2, 1); },
        [](CKuvSip& s) { return s.IMReceiveNotify(nullptr, "text"); },
        [](CKuvSip& s) { return s.IMSendNotify(nullptr, 1); },
        [](CKuvSip& s) { return s.PresenceAddNotify(nullptr, 1); },
        [](CKuvSip& s) { return s.PresenceDeleteNotify(nullptr, 1); },
        [](CKuvSip& s) { return s.PresenceSetNotify(nullptr, 1); },
        [](CKuvSip& s) { return s.PresenceChangeNotify(nullptr, 1); },
    };
}

TEST(Controls, ForwardersPostNothingWithoutAPoster) {
    CBareSip sip;
    CBareCall call(&sip);
    EXPECT_EQ(sip.GetSipEvent(), nullptr);
    for (auto& forward : AllForwarders(&call)) {
        EXPECT_EQ(forward(sip), 0);
    }
}

TEST(Controls, ForwardersReturnZeroWhenThePostersWindowIsGone) {
    CBareSip sip;
    CBareCall call(&sip);
    CKuvSipEvent event(nullptr, 1000);
    // Setting the poster succeeds although its window is null. The missing window shows only when
    // a forwarder tries to post.
    EXPECT_EQ(sip.InitSipControl(&event), 1);
    EXPECT_EQ(sip.GetSipEvent(), &event);
    for (auto& forward : AllForwarders(&call)) {
        EXPECT_EQ(forward(sip), 0);
    }
}

TEST(Controls, DefaultsMakeNothingAndReportFailure) {
    CBareSip sip;
    EXPECT_EQ(sip.CreateKuvCall(0), nullptr);
    EXPECT_EQ(sip.CreateKuvCall(1), nullptr);
    EXPECT_EQ(sip.CreateKuvIM(), nullptr);
    EXPECT_EQ(sip.CreateKuvPresence(), nullptr);
    EXPECT_EQ(sip.EndSipControl(), 0);
    EXPECT_EQ(sip.RegisterUser("id", "pw", "sip:id@host", "name"), 0);
    EXPECT_EQ(sip.DeleteUser(), 0);
    // The error number stays 0 after the failed calls above, so a caller learns of a default's
    // failure from the return value alone.
    EXPECT_EQ(sip.GetErrorNo(), 0u);

    CBareCall call(&sip);
    EXPECT_EQ(call.Call("sip:a@h", "a", "sip:b@h", "b", 3), 0);
    EXPECT_EQ(call.CallAnswer(1, 3), 0);
    EXPECT_EQ(call.Hold(), 0);
    EXPECT_EQ(call.Transfer(&call), 0);
    EXPECT_EQ(call.CallFunctionCheck(), 0);
}

TEST(Controls, DefaultEqualsCallsEveryTwoControlsTheSame) {
    CBareSip sip;
    CBareCall first(&sip);
    CBareCall second(&sip);
    // Two distinct objects compare equal here, so code that must tell such calls apart has to
    // compare their addresses.
    EXPECT_TRUE(first == &second);
    EXPECT_EQ(first.GetOwner(), &sip);
}

}  // namespace
