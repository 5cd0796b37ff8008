/*
 * Finds a local IPv4 address by asking the kernel's routing first and the interface list second.
 * ChooseLocalAddress tries the registrar, then the proxy, and takes the first non-empty text. The
 * helpers report failure as an empty string, which simply moves the search on to the next source.
 * No state is kept between calls.
 */
#include "local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string Dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return {};
    return text;
}

// The source address of a route toward server; connecting a datagram socket sends nothing.
std::string SourceToward(const char* server, unsigned short port) {
    if (server == nullptr || server[0] == '\0') return {};
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port != 0 ? port : 5060);
    // Accepts dotted numbers only and looks up no names, so "sip.example.org" yields an empty
    // result and the next server is tried.
    if (inet_pton(AF_INET, server, &target.sin_addr) != 1) return {};
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    std::string result;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Connecting binds the socket to a source address, which getsockname then reads back.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY)) {
        result = Dotted(local.sin_addr);
    }
    close(fd);
    return result;
}

std::string FirstInterfaceAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string result;
    for (ifaddrs* entry = list; entry != nullptr && result.empty(); entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        result = Dotted(address->sin_addr);
    }
    freeifaddrs(list);
    return result;
}

}  // namespace

std::string ChooseLocalAddress(const char* registrar, const char* proxy, unsigned short port) {
    for (const char* server : {registrar, proxy}) {
        std::string address = SourceToward(server, port);
        if (!address.empty()) return address;
    }
    std::string address = FirstInterfaceAddress();
    return address.empty() ? "127.0.0.1" : address;
}
