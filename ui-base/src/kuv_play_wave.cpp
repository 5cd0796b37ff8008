/*
 * Plays a wave file from memory through a hidden child window of its owner. PlayInit loads and
 * checks the file, PlayStart plays the loaded image, and PlayStop silences it and drops it, so
 * PlayInit must come before the next start. The image must stay allocated for as long as a looping
 * sound reads it.
 */
#include <cstdlib>

#include "hidden_child.h"
#include "kuv_wave_image.h"
#include "kuv_wave_messages.h"
#include "native_file.h"
#include "ui-base/kuv_wave.h"

namespace {

constexpr UINT kPlayerId = 9999;

}  // namespace

BEGIN_MESSAGE_MAP(CKuvPlayWave, CKuvWaveMgr)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CKuvPlayWave::CKuvPlayWave() = default;

CKuvPlayWave::~CKuvPlayWave() {
    // A looping sound would otherwise play on after its player has gone.
    if (m_pImage != nullptr) PlayStop();
}

BOOL CKuvPlayWave::Create(CWnd* pOwner) {
    if (pOwner == nullptr || pOwner->GetSafeHwnd() == nullptr) return FALSE;
    m_pOwner = pOwner;
    return kuv::uibase::CreateHiddenChild(*this, pOwner, "KUV Wave Player", kPlayerId);
}

BOOL CKuvPlayWave::PlayInit(LPCTSTR lpszPath, BOOL bLoop) {
    m_bLoop = bLoop;
    std::size_t size = 0;
    int fd = kuv::uibase::OpenRegularFile(lpszPath, &size);
    if (fd < 0) return FALSE;
    // The new image is read and checked whole before it replaces the one held.
    BYTE* image = nullptr;
    // An empty or oversized file leaves the pointer null, which counts as a failed read below; the
    // file is closed in either case.
    if (size > 0 && size <= kMaxImageBytes) image = static_cast<BYTE*>(std::calloc(size, 1));
    const bool read = image != nullptr && kuv::uibase::ReadWhole(fd, image, size);
    kuv::uibase::CloseFile(&fd);
    kuv::uibase::WaveImageInfo info;
    if (!read || !kuv::uibase::CheckWaveImage(image, size, &info)) {
        std::free(image);
        return FALSE;
    }
    if (m_pImage != nullptr) {
        // A looping sound reads the old image in place, so it has to be silenced before that
        // memory is freed.
        PlaySound(nullptr, nullptr, 0);
        std::free(m_pImage);
    }
    m_pImage = image;
    m_dwImageSize = static_cast<DWORD>(size);
    return TRUE;
}

BOOL CKuvPlayWave::PlayStart() {
    const auto* sound = reinterpret_cast<LPCSTR>(m_pImage);
    if (m_bLoop) {
        // Returns at once while the sound repeats until PlayStop; no end message is posted for a
        // loop.
        PlaySound(sound, nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP);
        return TRUE;
    }
    // Without SND_ASYNC this call blocks until the sound has ended, so the end message is posted
    // only afterwards.
    PlaySound(sound, nullptr, SND_MEMORY);
    if (OwnerIsWindow())
        ::PostMessage(m_pOwner->GetSafeHwnd(), kuv::uibase::WavePlayEndMessage(), 0, 0);
    return TRUE;
}

void CKuvPlayWave::PlayStop() {
    PlaySound(nullptr, nullptr, 0);
    std::free(m_pImage);
    m_pImage = nullptr;
    m_dwImageSize = 0;
    m_bLoop = FALSE;
}
