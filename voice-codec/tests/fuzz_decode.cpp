// Fuzzes the in-memory decode path. The first byte chooses the form of the input: the bytes
// as a whole file image, or the bytes as the packets of a well-formed compressed file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "voice-codec/ymel2.h"

namespace {

char g_folder[] = "/tmp/ymel2-fuzz-XXXXXX";

void RemoveFolder() {
    rmdir(g_folder);
}

// One output file in a folder of this run, removed at exit.
const std::string& Destination() {
    static const std::string path = [] {
        if (mkdtemp(g_folder) == nullptr) {
            abort();
        }
        atexit(RemoveFolder);
        return std::string(g_folder) + "/out.wav";
    }();
    return path;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

std::vector<std::uint8_t> WrapPackets(const std::uint8_t* packets, std::size_t size) {
    const std::uint8_t format[18] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 16};
    std::vector<std::uint8_t> image = {'R', 'I', 'F', 'F'};
    const std::uint32_t compsize = static_cast<std::uint32_t>(size) + 4;
    Put32(image, compsize + 46);
    image.insert(image.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(image, 18);
    image.insert(image.end(), std::begin(format), std::end(format));
    image.insert(image.end(), {'y', 'M', 'e', 'l'});
    Put32(image, compsize + 8);
    Put32(image, compsize);
    Put32(image, 0);
    image.insert(image.end(),
                 {1, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                  static_cast<std::uint8_t>(size >> 16)});
    image.insert(image.end(), packets, packets + size);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    const std::string& destination = Destination();
    if ((data[0] & 1) != 0) {
        const std::vector<std::uint8_t> image = WrapPackets(data + 1, size - 1);
        yMel2DecodeMemToFile(image.data(), static_cast<unsigned>(image.size()),
                             destination.c_str());
    } else {
        yMel2DecodeMemToFile(data + 1, static_cast<unsigned>(size - 1), destination.c_str());
    }
    unlink(destination.c_str());
    return 0;
}
