// Delivering a text message over SIP: sipp sends one MESSAGE through the proxy.
#pragma once

#include <string>

#include "testing/soap_service.h"

namespace kuv_test {

struct TextDelivery {
    SoapUser sender;
    std::string targetUri;
    std::string base64Text;
};

struct VoiceDelivery {
    SoapUser sender;
    std::string targetUri;
    std::string file;  // the message's name on the media page
    std::string time;
};

// Each is empty when the recipient answered 200, else why not. Bounded by
// sipp's time-out; one delivery at a time.
std::string DeliverTextMessage(const SoapServiceOptions& options, const TextDelivery& delivery);
// The announcement NewVoice of a stored voice message.
std::string DeliverVoiceMessage(const SoapServiceOptions& options, const VoiceDelivery& delivery);

}  // namespace kuv_test
