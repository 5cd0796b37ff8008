// A program installed outside the program folder that delivers command URLs
// through the cooperation library:
//   coop_caller <path of libKuvCoop.so> <url>   delivers the one URL;
//   coop_caller <path of libKuvCoop.so>         reads URLs, one a line, from its
//       standard input and delivers each from a thread of its own, all let go
//       at the same moment, as many programs would at once; prints "sent N".
#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using Send = void (*)(const char*);

int SendAtOnce(Send send) {
    std::vector<std::string> urls;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty()) urls.push_back(line);
    }
    std::latch start(static_cast<std::ptrdiff_t>(urls.size()));
    std::vector<std::thread> senders;
    senders.reserve(urls.size());
    for (const std::string& url : urls) {
        senders.emplace_back([&start, &url, send] {
            start.arrive_and_wait();
            send(url.c_str());
        });
    }
    for (std::thread& sender : senders) sender.join();
    std::printf("sent %zu\n", urls.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <libKuvCoop.so> [<url>]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto send = reinterpret_cast<Send>(dlsym(library, "KuvCoopSendKuvCommand"));
    if (send == nullptr) return 1;
    const int status = argc == 3 ? (send(argv[2]), 0) : SendAtOnce(send);
    dlclose(library);
    return status;
}
