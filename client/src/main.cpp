// The client program: the process-wide binding of the cooperation library
// (it keeps the library loaded between the short-lived ones) and the
// application object.
#include "client_app.h"
#include "coop_client.h"

namespace {
CKuvCoopClient g_coop;
CKuvClientApp g_app;
}  // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
