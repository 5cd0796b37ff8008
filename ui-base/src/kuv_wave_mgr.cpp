/*
 * Releases the header buffers and the file handle of the wave manager, from CleanUp, on window
 * destruction and in the destructor. Each release resets what it freed, so these paths can follow
 * one another without freeing twice.
 */
#include <cstdlib>

#include "native_file.h"
#include "ui-base/kuv_wave.h"

BEGIN_MESSAGE_MAP(CKuvWaveMgr, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvWaveMgr::CKuvWaveMgr() = default;

CKuvWaveMgr::~CKuvWaveMgr() {
    ClearWaveBuffer();
    CloseFileHandle();
}

void CKuvWaveMgr::ClearWaveBuffer() {
    for (WAVEHDR& header : m_WaveHdr) {
        std::free(header.lpData);
        header.lpData = nullptr;
    }
}

void CKuvWaveMgr::CloseFileHandle() {
    kuv::uibase::CloseFile(&m_nFile);
}

int CKuvWaveMgr::CleanUp() {
    ClearWaveBuffer();
    CloseFileHandle();
    return 0;
}

BOOL CKuvWaveMgr::OwnerIsWindow() const {
    return m_pOwner != nullptr && IsWindow(m_pOwner->GetSafeHwnd());
}

void CKuvWaveMgr::OnDestroy() {
    CleanUp();
    CWnd::OnDestroy();
}
