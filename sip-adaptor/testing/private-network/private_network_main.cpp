// A GoogleTest main that first moves the process into a private network namespace. Tests
// that need it check InPrivateNetwork() and skip without it.
#include <gtest/gtest.h>

#include <cstdio>

#include "private_network.h"

int main(int argc, char** argv) {
    if (!adaptor_testing::EnterPrivateNetwork()) {
        std::fprintf(stderr, "no private network namespace: network tests will be skipped\n");
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
