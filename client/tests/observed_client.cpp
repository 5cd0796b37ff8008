// A client program for tests: the real client core with two test additions.
// The verb runner is replaced by one that appends the command text it is given
// (as parsed: "[SECTION]" and "KEY=value" lines) to "commands.txt" in the
// program folder, so a test sees exactly what the frame's WM_COPYDATA handler
// made of a delivered URL; and the client signals readiness as soon as its
// window has started, since the pages that do so in the full client are not
// shown yet.
#include <fstream>

#include "client_app.h"
#include "command_executor.h"
#include "coop_client.h"

void CKuvCommandExecutor::Execute(LPCSTR, LPCSTR) {
    const CKuvClientApp* app = static_cast<CKuvClientApp*>(AfxGetApp());
    std::ofstream out(std::string(app->m_strModuleFolder) + "commands.txt", std::ios::app);
    const CStringArray& sections = Profile().SectionOrder();
    for (INT_PTR i = 0; i < sections.GetSize(); ++i) {
        out << '[' << sections.GetAt(i).str() << "]\n";
        const CKuvProfileSection* section = Profile().FindSection(sections.GetAt(i));
        for (INT_PTR k = 0; k < section->KeyOrder().GetSize(); ++k) {
            CString value;
            section->Lookup(section->KeyOrder().GetAt(k), value);
            out << section->KeyOrder().GetAt(k).str() << '=' << value.str() << '\n';
        }
    }
    out << "--\n";
}

namespace {

class CObservedClientApp : public CKuvClientApp {
public:
    BOOL InitInstance() override {
        if (!CKuvClientApp::InitInstance()) return FALSE;
        CKuvCoopClient coop;
        coop.SetReady(m_hLock);
        return TRUE;
    }
};

CKuvCoopClient g_coop;
CObservedClientApp g_app;

}  // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
