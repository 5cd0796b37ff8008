// Encodes a file with the codec it is linked with: ymel2_encode <source.wav> <destination>.
// Built against codec variants compiled at different optimisation levels, to compare bytes.
#include <cstdio>

#include "voice-codec/ymel2.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source.wav> <destination>\n", argv[0]);
        return 2;
    }
    return yMel2EncodeFileToFile(argv[1], argv[2]) == 1 ? 0 : 1;
}
