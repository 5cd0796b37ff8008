// Loading the SIP control library and asking it for its control object.
#include "sip-control/kuv_sip_factory.h"

#include "afx/library.h"

CKuvSipFactory::CKuvSipFactory() = default;

CKuvSipFactory::~CKuvSipFactory() {
    if (m_hModule != nullptr) {
        AfxFreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
}

CKuvSip* CKuvSipFactory::CreateSipControl(const char* name) {
    if (m_hModule != nullptr) {
        return nullptr;
    }
    m_hModule = AfxLoadLibrary(name);
    if (m_hModule == nullptr) {
        return nullptr;
    }
    auto create = reinterpret_cast<PFN_NewCKuvSip>(GetProcAddress(m_hModule, "NewCKuvSip"));
    if (create == nullptr) {
        return nullptr;  // the library stays loaded until the factory goes
    }
    return create();
}
