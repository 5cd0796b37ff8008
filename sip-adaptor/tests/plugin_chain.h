// What the tests through the whole chain share: the adaptor loaded by name through the plug-in
// factory from a program folder of the test's own, its control started over the real stack and
// posting to the test's window, and a folder for the peers' files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "sip-control/kuv_sip.h"
#include "sip-control/kuv_sip_event.h"
#include "sip-control/kuv_sip_factory.h"
#include "testing/peer_process.h"
#include "win/module.h"

namespace adaptor_testing {

// Window is the test's notification window: anything with HWND Handle().
template <typename Window>
class PluginChain : public testing::Test {
protected:
    // Links the plug-in built in programDir into folder_ and makes that the program folder.
    void LinkPlugin(const std::string& programDir) {
        std::string plugin = programDir + "/libKuvSipRoviv.so";
        ASSERT_EQ(symlink(plugin.c_str(), (folder_.path() + "/libKuvSipRoviv.so").c_str()), 0);
        win::SetProgramFolderForTesting(folder_.path());
    }

    // Writes config as the folder's config.ini, loads the adaptor and starts its control.
    void StartPlugin(const std::string& config) {
        kuv_test::WriteFile(folder_.path() + "/config.ini", config);
        factory_ = std::make_unique<CKuvSipFactory>();
        sip_ = factory_->CreateSipControl("KuvSipRoviv.dll");
        ASSERT_NE(sip_, nullptr);
        poster_ = std::make_unique<CKuvSipEvent>(window_.Handle(), 1000);
        ASSERT_EQ(sip_->InitSipControl(poster_.get()), 1) << std::hex << sip_->GetErrorNo();
    }

    kuv_test::TempDir folder_;
    kuv_test::TempDir peers_;
    Window window_;
    std::unique_ptr<CKuvSipFactory> factory_;
    std::unique_ptr<CKuvSipEvent> poster_;
    CKuvSip* sip_ = nullptr;
};

}  // namespace adaptor_testing
