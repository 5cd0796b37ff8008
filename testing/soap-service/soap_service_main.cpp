// kuv_soap_service: the SOAP test service as a program, scripted through its
// standard input (see testing/soap_service_control.h). It prints "ready" once
// it accepts and ends at "quit", at the end of its input, or after its
// lifetime, whichever comes first.
//
//   kuv_soap_service --host 10.99.0.2 [--port 80] [--namespace URI]
//       [--regist PATH] [--history PATH] [--text PATH] [--voice PATH] [--lifetime SECONDS]
//       [--sip-proxy ADDRESS:PORT] [--sip-host ADDRESS] [--sip-port N]
//       [--user ID,SIP-URI,NAME]...
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testing/soap_service_control.h"

namespace {

// Takes the arguments as pairs of name and value. The loop stops before a last name without a
// value, and the parity check at the end then refuses the whole line: two pairs and the program
// name make argc 5, a stray name makes it 6.
bool ParseArguments(int argc, char** argv, kuv_test::SoapServiceOptions& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--host") {
            options.host = value;
        } else if (name == "--port") {
            // A value that is no number becomes 0, which the check at the end refuses.
            options.port = std::atoi(value.c_str());
        } else if (name == "--namespace") {
            options.namespaceUri = value;
        } else if (name == "--regist") {
            options.registPath = value;
        } else if (name == "--history") {
            options.historyPath = value;
        } else if (name == "--text") {
            options.textPath = value;
        } else if (name == "--voice") {
            options.voicePath = value;
        } else if (name == "--sip-proxy") {
            options.sipProxy = value;
        } else if (name == "--sip-host") {
            options.sipHost = value;
        } else if (name == "--sip-port") {
            options.sipPort = static_cast<unsigned short>(std::atoi(value.c_str()));
        } else if (name == "--user") {
            const std::size_t first = value.find(',');
            // For "alice,sip:alice@h,Alice A" the commas are at 5 and 17, so the URI has 17 - 5 -
            // 1 = 11 characters. The name is all that follows the second comma and may contain
            // commas itself.
            const std::size_t second = value.find(',', first == std::string::npos ? 0 : first + 1);
            if (first == std::string::npos || second == std::string::npos) return false;
            options.users[value.substr(0, first)] = {value.substr(first + 1, second - first - 1),
                                                     value.substr(second + 1)};
        } else if (name == "--lifetime") {
            options.lifetime = std::chrono::seconds(std::atoi(value.c_str()));
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.port > 0 && options.lifetime.count() > 0;
}

}  // namespace

int main(int argc, char** argv) {
    kuv_test::SoapServiceOptions options;
    if (!ParseArguments(argc, argv, options)) {
        std::cerr << "usage: kuv_soap_service --host ADDRESS [--port N] [--namespace URI] "
                     "[--regist|--history|--text|--voice PATH] [--lifetime SECONDS] "
                     "[--sip-proxy ADDRESS:PORT] [--sip-host ADDRESS] [--sip-port N] "
                     "[--user ID,SIP-URI,NAME]...\n";
        return 2;
    }
    kuv_test::SoapService service(options);
    const std::string failed = service.Start();
    if (!failed.empty()) {
        std::cerr << "kuv_soap_service: " << failed << '\n';
        return 1;
    }
    // Without the tie to stdio, cin keeps a buffer of its own, which the in_avail test below
    // depends on.
    std::ios::sync_with_stdio(false);
    // The flush matters, since a parent process may be waiting for this line on a pipe.
    std::cout << "ready" << std::endl;
    const auto end = std::chrono::steady_clock::now() + options.lifetime;
    std::string line;
    for (;;) {
        // Computed anew in each round from a fixed end, so commands do not extend the lifetime.
        // The steady clock ignores changes of the system time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // One read can bring in several lines. Those already in cin's buffer are invisible to
        // poll, which would then wait on an empty pipe, so the buffer is asked first. A poll
        // result of 0 is the end of the lifetime and a negative one an error; both end the loop.
        if (std::cin.rdbuf()->in_avail() <= 0 &&
            ::poll(&input, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        if (!std::getline(std::cin, line)) break;
        if (!kuv_test::RunSoapServiceCommand(service, line, std::cout)) break;
    }
    service.Stop();
    return 0;
}
