// Test support: a private X server (Xvfb) for the tests of one program,
// started before the first test and stopped after the last, with the GTK
// desktop installed on it. The display number is chosen by the server.
#pragma once

namespace gtk_test {

// Registers the environment; call from a namespace-scope initializer.
bool UseXvfbDesktop();

}  // namespace gtk_test
