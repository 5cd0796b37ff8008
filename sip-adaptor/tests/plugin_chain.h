// The start of the tests through the whole chain: the adaptor loaded by name through the
// plug-in factory from a program folder of the test's own, its control started over the real
// stack and posting to the test's window.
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

// Links the plug-in built in programDir into folder and makes folder the program folder.
inline void LinkPlugin(const std::string& programDir, const std::string& folder) {
    std::string plugin = programDir + "/libKuvSipRoviv.so";
    ASSERT_EQ(symlink(plugin.c_str(), (folder + "/libKuvSipRoviv.so").c_str()), 0);
    win::SetProgramFolderForTesting(folder);
}

// Writes config as folder's config.ini, loads the adaptor and starts its control.
inline void StartPlugin(const std::string& folder, const std::string& config, HWND window,
                        std::unique_ptr<CKuvSipFactory>* factory,
                        std::unique_ptr<CKuvSipEvent>* poster, CKuvSip** sip) {
    kuv_test::WriteFile(folder + "/config.ini", config);
    *factory = std::make_unique<CKuvSipFactory>();
    *sip = (*factory)->CreateSipControl("KuvSipRoviv.dll");
    ASSERT_NE(*sip, nullptr);
    *poster = std::make_unique<CKuvSipEvent>(window, 1000);
    ASSERT_EQ((*sip)->InitSipControl(poster->get()), 1) << std::hex << (*sip)->GetErrorNo();
}

}  // namespace adaptor_testing
