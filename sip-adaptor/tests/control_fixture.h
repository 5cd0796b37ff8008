// What the fixtures over a recording fake of the stack share: a private program folder with the
// test's own config.ini, and a control object started over the fake, whose notifications go
// to a window of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "control_object.h"
#include "sip-control/kuv_sip_event.h"
#include "stack_recorder.h"
#include "testing/subprocess.h"
#include "win/module.h"

namespace adaptor_testing {

// The program folder of the test while the object lives.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& config) {
        std::FILE* file = std::fopen((dir_.path() + "/config.ini").c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(config.data(), 1, config.size(), file);
            std::fclose(file);
        }
        win::SetProgramFolderForTesting(dir_.path());
    }
    ~ProgramFolder() { win::SetProgramFolderForTesting(""); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

private:
    kuv_test::TempDir dir_;
};

// Window is the test's notification window: anything with HWND Handle().
template <typename Window>
class ControlFixture : public testing::Test {
protected:
    explicit ControlFixture(const std::string& config) : folder_(config) {}

    // Starts the control over the fake, which the fixture has reset.
    void StartControl() {
        control_ = std::make_unique<CKuvSip_Der>();
        poster_ = std::make_unique<CKuvSipEvent>(window_.Handle(), 1000);
        ASSERT_EQ(control_->InitSipControl(poster_.get()), 1);
        callbacks_ = stack_recorder::Callbacks();
        ASSERT_NE(callbacks_, nullptr);
    }

    ProgramFolder folder_;
    Window window_;
    std::unique_ptr<CKuvSipEvent> poster_;
    std::unique_ptr<CKuvSip_Der> control_;
    const _SSipCallbackTable* callbacks_ = nullptr;
};

}  // namespace adaptor_testing
