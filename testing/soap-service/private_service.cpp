#include <stdlib.h>

#include "private_network.h"
#include "testing/soap_service.h"

namespace kuv_test {

std::unique_ptr<SoapService> StartPrivateSoapService(SoapServiceOptions options, std::string* why) {
    // curl would send the requests to a proxy of the test's own environment.
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    std::string failed = kuv_e2e::EnterPrivateNetwork();
    if (failed.empty()) {
        options.host = kuv_e2e::kPeerHost;
        auto service = std::make_unique<SoapService>(options);
        failed = service->Start();
        if (failed.empty()) return service;
    }
    if (why != nullptr) *why = failed;
    return nullptr;
}

}  // namespace kuv_test
