// Loads the fake control library through the factory for one test.
#pragma once

#include <gtest/gtest.h>

#include "fake-sip-control/kuv_fake_sip.h"
#include "sip-control/kuv_sip_factory.h"

class FakeSipTest : public testing::Test {
protected:
    void SetUp() override {
        sip = static_cast<CKuvFakeSip*>(factory.CreateSipControl(kKuvFakeSipLibrary));
        ASSERT_NE(sip, nullptr);
    }
    void TearDown() override {
        if (sip != nullptr) {
            EXPECT_EQ(sip->BadReleases(), 0);
        }
        delete sip;  // before the factory unloads the library
    }

    CKuvSipFactory factory;
    CKuvFakeSip* sip = nullptr;
};
