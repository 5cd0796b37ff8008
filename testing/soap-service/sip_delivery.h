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

// Empty when the recipient answered 200, else why not. Bounded by sipp's
// time-out; one delivery at a time.
std::string DeliverTextMessage(const SoapServiceOptions& options, const TextDelivery& delivery);

}  // namespace kuv_test
