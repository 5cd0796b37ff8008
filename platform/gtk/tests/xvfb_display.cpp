/*
 * Registers a GoogleTest environment that starts a private X server, exports its display name and
 * installs the GTK desktop on it before the first test, then takes both down after the last.
 */
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gtkdesktop/desktop.h"
#include "testing/xvfb_server.h"

namespace gtk_test {
namespace {

class XvfbDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        xvfb_ = std::make_unique<kuv_test::XvfbServer>();
        ASSERT_TRUE(xvfb_->ok()) << "Xvfb did not start within 20 s";
        // Exported before InstallDesktop, because GTK reads its environment while it initializes.
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GTK_A11Y", "none", 1);
        ASSERT_TRUE(gtkdesktop::InstallDesktop()) << "no display on " << xvfb_->display();
    }

    void TearDown() override {
        // The desktop goes first, while the server it is connected to still runs.
        gtkdesktop::RemoveDesktop();
        xvfb_.reset();
    }

private:
    std::unique_ptr<kuv_test::XvfbServer> xvfb_;
};

}  // namespace

// GoogleTest takes ownership of the environment. The constant result gives a namespace-scope
// variable something to be initialized with.
bool UseXvfbDesktop() {
    ::testing::AddGlobalTestEnvironment(new XvfbDesktop);
    return true;
}

}  // namespace gtk_test
