// Sound file player and PCM WAV recorder: hidden child windows of an owner
// window, to which they report with registered window messages (posted with
// wParam 0 and lParam 0):
//   "KUV_WAVE_PLAY_END"      a sound played once has ended
//   "KUV_WAVE_REC_PROGRESS"  a recorded buffer (one second when full) within the
//                            recording's limit was appended to the file
//   "KUV_WAVE_REC_END"       the recording device was closed and the file finished
//   "KUV_WAVE_PLAY_ONE"      registered for the owner's own use; never posted here
//
// Paths may use '\' or '/' as separators.
#pragma once

#include "afx/afx.h"
#include "sound/mmsystem.h"

// The common part: owner, file, format, two buffers and the sound image.
class AFX_EXT_CLASS CKuvWaveMgr : public CWnd {
public:
    CKuvWaveMgr();
    // Frees both buffers and closes the file.
    ~CKuvWaveMgr() override;

protected:
    void ClearWaveBuffer();
    void CloseFileHandle();
    // Both; returns 0.
    int CleanUp();
    [[nodiscard]] BOOL IsFileOpen() const { return m_nFile >= 0; }
    [[nodiscard]] BOOL OwnerIsWindow() const;
    // WM_DESTROY: frees both buffers and closes the file.
    afx_msg void OnDestroy();

    CWnd* m_pOwner = nullptr;
    int m_nFile = -1;  // -1 when no file is open
    WAVEFORMATEX m_Format{};
    WAVEHDR m_WaveHdr[2]{};  // lpData NULL when no buffer is allocated
    DWORD m_dwBufferSize = 0;
    DWORD m_dwHeaderLength = 0;  // bytes of the WAV header written so far
    DWORD m_dwImageSize = 0;
    BYTE* m_pImage = nullptr;

    DECLARE_MESSAGE_MAP()
};

class AFX_EXT_CLASS CKuvPlayWave : public CKuvWaveMgr {
public:
    CKuvPlayWave();
    // Stops the sound of the process and frees the image when one is held.
    ~CKuvPlayWave() override;

    using CWnd::Create;
    // Creates the hidden child window "KUV Wave Player" (id 9999) of the owner.
    BOOL Create(CWnd* pOwner);
    // Loads a whole PCM WAV file (8 or 16 bit, mono or stereo, at most
    // kMaxImageBytes) as the sound image and remembers the loop flag. FALSE
    // when the file cannot be opened or read or is not such a file; the image
    // loaded before is then kept.
    BOOL PlayInit(LPCTSTR lpszPath, BOOL bLoop);
    // Looping: starts the image in the background and returns. Otherwise plays
    // it to its end, then posts "KUV_WAVE_PLAY_END" to the owner. TRUE.
    BOOL PlayStart();
    // Stops any sound of the process, frees the image, clears the loop flag.
    void PlayStop();

    static constexpr DWORD kMaxImageBytes = 32u << 20;

protected:
    BOOL m_bLoop = FALSE;

    DECLARE_MESSAGE_MAP()
};

class AFX_EXT_CLASS CKuvRecWave : public CKuvWaveMgr {
public:
    CKuvRecWave();
    // Stops an open device first, then frees the buffers and closes the file.
    ~CKuvRecWave() override;

    using CWnd::Create;
    // Creates the hidden child window "KUV Wave Recorder" (id 9998) of the
    // owner; the device reports to it, so it must exist before recording.
    BOOL Create(CWnd* pOwner);
    // Prepares the format (PCM, 1 or 2 channels, 8 or 16 bits, 1000 to 192000
    // samples per second) and creates the file with a placeholder header;
    // maximum 0xFFFFFFFF records until RecStop. FALSE for any other format and
    // when a recording is still open (that recording is abandoned).
    BOOL RecInit(LPCTSTR lpszPath, WORD nChannels, DWORD nSamplesPerSec, DWORD nBitsPerSample,
                 DWORD dwMaxMilliseconds);
    // Allocates the buffers and opens the default input device.
    BOOL RecStart();
    // Stops, resets and closes an open device; its close report finishes the file.
    void RecStop();

protected:
    // Writes the 44-byte header at the start of the file; the sizes only when final.
    BOOL WriteWaveHeader(BOOL bFinal);

    // WM_DESTROY while recording: the device is stopped, reset and closed,
    // the buffers freed and the file closed with its placeholder header.
    afx_msg void OnDestroy();
    afx_msg LRESULT OnWimOpen(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWimData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWimClose(WPARAM wParam, LPARAM lParam);

    HWAVEIN m_hWaveIn = nullptr;
    DWORD m_dwMaxTime = 0;
    DWORD m_dwMaxBuffers = 0;
    DWORD m_dwBufferCount = 0;
    DWORD m_dwDataLength = 0;

private:
    void StopDevice();
    // Ends a recording that cannot go on: device, buffers, file (no final header).
    void Abandon();
    // The device whose reports this recorder still takes; reports of an
    // abandoned device are ignored.
    HWAVEIN m_hReportingDevice = nullptr;

    DECLARE_MESSAGE_MAP()
};
