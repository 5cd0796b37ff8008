/*
 * Records sound from the wave input device into a PCM wave file. RecInit sets the format and
 * creates the file with a provisional header, RecStart opens the device, and from then on the
 * device's window messages drive the work: open queues the two buffers, data appends each one to
 * the file, close writes the final header and tells the owner. Stopping only closes the device, so
 * the file is complete once the close message has been handled.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hidden_child.h"
#include "kuv_wave_messages.h"
#include "native_file.h"
#include "ui-base/kuv_wave.h"
#include "win/sync.h"

namespace {

constexpr UINT kRecorderId = 9998;
constexpr DWORD kNoLimit = 0xFFFFFFFFu;
// 12 bytes of RIFF and WAVE marks, 24 of format block and 8 of data chunk head.
constexpr DWORD kHeaderBytes = 44;
// The RIFF size (36 + data length) must stay within 32 bits.
constexpr DWORD kMaxDataBytes = 0xFFFFFFFFu - (kHeaderBytes - 8);

// Least significant byte first, as RIFF wants it: 8000 (0x1F40) becomes 40 1F 00 00.
void PutU32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void PutU16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

bool RecordableFormat(WORD channels, DWORD rate, DWORD bits) {
    return channels >= 1 && channels <= 2 && (bits == 8 || bits == 16) && rate >= 1000 &&
           rate <= 192000;
}

}  // namespace

BEGIN_MESSAGE_MAP(CKuvRecWave, CKuvWaveMgr)
ON_WM_DESTROY()
ON_MESSAGE(MM_WIM_OPEN, OnWimOpen)
ON_MESSAGE(MM_WIM_DATA, OnWimData)
ON_MESSAGE(MM_WIM_CLOSE, OnWimClose)
END_MESSAGE_MAP()

CKuvRecWave::CKuvRecWave() = default;

CKuvRecWave::~CKuvRecWave() {
    // The device fills the buffers until it is closed: close it before they go.
    StopDevice();
    m_hReportingDevice = nullptr;
    CleanUp();
}

BOOL CKuvRecWave::Create(CWnd* pOwner) {
    if (pOwner == nullptr || pOwner->GetSafeHwnd() == nullptr) return FALSE;
    m_pOwner = pOwner;
    return kuv::uibase::CreateHiddenChild(*this, pOwner, "KUV Wave Recorder", kRecorderId);
}

void CKuvRecWave::StopDevice() {
    if (m_hWaveIn == nullptr) return;
    waveInStop(m_hWaveIn);
    // The reset hands back the queued buffers; a device that still holds any refuses to close.
    waveInReset(m_hWaveIn);
    waveInClose(m_hWaveIn);
    // m_hReportingDevice keeps its value, so that the data and close messages still under way are
    // accepted and the file gets finished.
    m_hWaveIn = nullptr;
}

// Drops a recording without finishing it: with no reporting device the late messages are ignored,
// so no final header is written and the owner gets no end message.
void CKuvRecWave::Abandon() {
    StopDevice();
    m_hReportingDevice = nullptr;
    ClearWaveBuffer();
    CloseFileHandle();
}

BOOL CKuvRecWave::RecInit(LPCTSTR lpszPath, WORD nChannels, DWORD nSamplesPerSec,
                          DWORD nBitsPerSample, DWORD dwMaxMilliseconds) {
    if (IsFileOpen() || m_hWaveIn != nullptr) {
        // A call during a recording, or with a file already open, gives that recording up and
        // fails; the caller has to call again to begin a new one.
        Abandon();
        return FALSE;
    }
    if (!RecordableFormat(nChannels, nSamplesPerSec, nBitsPerSample)) return FALSE;
    PlaySound(nullptr, nullptr, 0);
    Sleep(0);

    m_dwMaxTime = dwMaxMilliseconds;
    // One buffer holds one second, so the limit becomes a count of buffers: 5500 ms gives 5. Below
    // 1000 ms it is 0, yet one buffer is still recorded, since the count is tested only after a
    // buffer has come in.
    m_dwMaxBuffers = dwMaxMilliseconds == kNoLimit ? kNoLimit : dwMaxMilliseconds / 1000;
    const WORD blockAlign = static_cast<WORD>(nChannels * (nBitsPerSample / 8));
    // Bytes for one second: 16-bit mono at 8000 Hz gives 2 * 8000 = 16000. The accepted formats
    // keep this at 768000 or less.
    m_dwBufferSize = blockAlign * nSamplesPerSec;
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = nChannels;
    m_Format.nSamplesPerSec = nSamplesPerSec;
    m_Format.nAvgBytesPerSec = m_dwBufferSize;
    m_Format.nBlockAlign = blockAlign;
    m_Format.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    m_Format.cbSize = 2;

    m_nFile = kuv::uibase::CreateNewFile(lpszPath);
    if (!IsFileOpen()) {
        ClearWaveBuffer();
        return FALSE;
    }
    // The sizes are still zero at this point; the call reserves the header's place, and the sound
    // follows it.
    if (!WriteWaveHeader(FALSE)) {
        CleanUp();
        return FALSE;
    }
    return TRUE;
}

// Needs the file opened by RecInit and no device open; otherwise whatever is in progress is
// abandoned.
BOOL CKuvRecWave::RecStart() {
    if (!IsFileOpen() || m_hWaveIn != nullptr) {
        Abandon();
        return FALSE;
    }
    for (WAVEHDR& header : m_WaveHdr) {
        char* data = static_cast<char*>(std::calloc(m_dwBufferSize, 1));
        header = WAVEHDR{};
        header.lpData = data;
        header.dwBufferLength = m_dwBufferSize;
        if (data == nullptr) {
            CleanUp();
            return FALSE;
        }
    }
    HWAVEIN device = nullptr;
    // The device reports to this window by message. Recording does not begin here but in
    // OnWimOpen, which accepts only the device stored in m_hReportingDevice.
    if (waveInOpen(&device, WAVE_MAPPER, &m_Format, reinterpret_cast<DWORD_PTR>(GetSafeHwnd()), 0,
                   CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        CleanUp();
        return FALSE;
    }
    m_hWaveIn = device;
    m_hReportingDevice = device;
    return TRUE;
}

void CKuvRecWave::RecStop() {
    StopDevice();
}

BOOL CKuvRecWave::WriteWaveHeader(BOOL bFinal) {
    if (!IsFileOpen()) return FALSE;
    // Must be computed before m_dwHeaderLength is reset below. After one second of 16000 bytes it
    // is 44 + 16000 - 8 = 16036.
    const DWORD riffSize = m_dwHeaderLength + m_dwDataLength - 8;
    BYTE header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    PutU32(header + 4, bFinal ? riffSize : 0);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, bFinal ? 16 : 0);
    PutU16(header + 20, WAVE_FORMAT_PCM);
    PutU16(header + 22, m_Format.nChannels);
    PutU32(header + 24, m_Format.nSamplesPerSec);
    PutU32(header + 28, m_Format.nAvgBytesPerSec);
    PutU16(header + 32, m_Format.nBlockAlign);
    PutU16(header + 34, m_Format.wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, bFinal ? m_dwDataLength : 0);

    // Counts the header bytes really written; OnWimData uses the sum as the place in the file
    // where the sound starts.
    m_dwHeaderLength = 0;
    static constexpr std::size_t kParts[] = {20, 16, 8};
    std::size_t offset = 0;
    for (const std::size_t part : kParts) {
        std::size_t written = 0;
        const bool all = kuv::uibase::WriteAt(m_nFile, static_cast<off_t>(offset), header + offset,
                                              part, &written);
        m_dwHeaderLength += static_cast<DWORD>(written);
        if (!all) return FALSE;
        offset += part;
    }
    return TRUE;
}

void CKuvRecWave::OnDestroy() {
    // Has to happen while the window still exists, because the device sends its messages to it.
    Abandon();
    CWnd::OnDestroy();
}

LRESULT CKuvRecWave::OnWimOpen(WPARAM wParam, LPARAM) {
    auto device = reinterpret_cast<HWAVEIN>(wParam);
    if (!IsFileOpen() || device != m_hReportingDevice) return 0;
    m_dwBufferCount = 0;
    m_dwDataLength = 0;
    // Both buffers are queued before the start, so the device can fill one while the other is
    // being written. Each must be prepared before it is added.
    for (WAVEHDR& header : m_WaveHdr) {
        waveInPrepareHeader(device, &header, sizeof(WAVEHDR));
        waveInAddBuffer(device, &header, sizeof(WAVEHDR));
    }
    waveInStart(device);
    return 0;
}

LRESULT CKuvRecWave::OnWimData(WPARAM wParam, LPARAM lParam) {
    auto device = reinterpret_cast<HWAVEIN>(wParam);
    auto* header = reinterpret_cast<WAVEHDR*>(lParam);
    // Messages from an earlier device, or with a header that is not one of the two here, are
    // ignored before the pointer is read.
    if (device != m_hReportingDevice || (header != &m_WaveHdr[0] && header != &m_WaveHdr[1]))
        return 0;
    if (!IsFileOpen() || header->lpData == nullptr) {
        StopDevice();
        return 0;
    }
    ++m_dwBufferCount;
    waveInUnprepareHeader(device, header, sizeof(WAVEHDR));

    // The length reported by the device is capped at the size allocated.
    const DWORD bytes = std::min(header->dwBytesRecorded, header->dwBufferLength);
    std::size_t written = 0;
    // The subtraction cannot wrap, because m_dwDataLength never grows past the maximum: a buffer
    // that would exceed it is not written.
    const bool fits = bytes <= kMaxDataBytes - m_dwDataLength;
    const bool ok = fits && kuv::uibase::WriteAt(m_nFile,
                                                 static_cast<off_t>(m_dwHeaderLength) +
                                                     static_cast<off_t>(m_dwDataLength),
                                                 header->lpData, bytes, &written);
    // Counts even a partial write, so that the final header states what the file really holds.
    m_dwDataLength += static_cast<DWORD>(written);
    if (!ok) {
        StopDevice();
        return 0;
    }
    // One report per buffer that added sound within the limit, so that the
    // owner counts the seconds recorded and never more than the limit.
    const bool withinLimit =
        m_dwMaxBuffers == kNoLimit || m_dwBufferCount <= m_dwMaxBuffers || m_dwBufferCount == 1;
    // With a limit of 5 buffers, a sixth one returned by the device's reset is still written but
    // not reported. The test for the first buffer lets a limit below one second report once.
    if (bytes > 0 && withinLimit && OwnerIsWindow())
        ::PostMessage(m_pOwner->GetSafeHwnd(), kuv::uibase::WaveRecProgressMessage(), 0, 0);

    // Below the limit the buffer goes back to the device; at the limit the device is closed, and
    // the close message finishes the file.
    if (m_dwMaxBuffers == kNoLimit || m_dwBufferCount < m_dwMaxBuffers) {
        waveInPrepareHeader(device, header, sizeof(WAVEHDR));
        waveInAddBuffer(device, header, sizeof(WAVEHDR));
    } else {
        StopDevice();
    }
    return 0;
}

LRESULT CKuvRecWave::OnWimClose(WPARAM wParam, LPARAM) {
    auto device = reinterpret_cast<HWAVEIN>(wParam);
    if (device != m_hReportingDevice) return 0;
    // The headers are released from the device before their memory is given up.
    for (WAVEHDR& header : m_WaveHdr) waveInUnprepareHeader(device, &header, sizeof(WAVEHDR));
    ClearWaveBuffer();
    m_hWaveIn = nullptr;
    m_hReportingDevice = nullptr;
    // Comes after the last data message, when the data length is final, and before the file is
    // closed. The owner is told last, so it finds a finished file.
    WriteWaveHeader(TRUE);
    CloseFileHandle();
    if (OwnerIsWindow())
        ::PostMessage(m_pOwner->GetSafeHwnd(), kuv::uibase::WaveRecEndMessage(), 0, 0);
    return 0;
}
