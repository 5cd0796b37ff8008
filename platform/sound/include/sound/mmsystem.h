// The multimedia entry points of the system: PlaySound, the MessageBeep tones, waveIn
// capture and the wave-out volume, on the streams of sound/stream.h.
//
// Devices: the default capture and playback device is the one ChooseDevice
// (sound/device.h) picks with an empty setting, so tests and CI select the file
// or null device through the environment. Only device id 0 and WAVE_MAPPER exist.
//
// PlaySound      SND_MEMORY images (PCM WAV, 8 or 16 bit, mono or stereo);
//                SND_ASYNC, SND_LOOP (with SND_ASYNC), SND_SYNC, SND_NODEFAULT,
//                SND_NOSTOP; NULL stops. One sound per process: a new sound
//                replaces the one playing. The image is copied, so the caller
//                may free it once PlaySound returns. A bad image plays the
//                default sound once unless SND_NODEFAULT, and returns FALSE.
//                Sound names, files and resources are not supported (FALSE).
// PlayMessageBeep the system sounds of MessageBeep: a short built-in tone per
//                type, played like an asynchronous PlaySound (so it replaces
//                the sound playing). MessageBeep itself is the framework's
//                (afx/user.h); the desktop backend's beep forwards here.
// waveIn*        capture in the caller's PCM format; reports MM_WIM_OPEN, one
//                MM_WIM_DATA per buffer handed back and MM_WIM_CLOSE, posted in
//                that order to the CALLBACK_WINDOW window (wParam the device,
//                lParam the WAVEHDR* for MM_WIM_DATA). Capture begins with
//                waveInStart; a buffer is handed back when full, by waveInStop
//                (the one being filled, when it holds data) or by waveInReset
//                (all of them). Frames that arrive while no buffer is queued
//                are lost, as with hardware.
// waveOut volume waveOutGetVolume / waveOutSetVolume: a process-wide software
//                gain, left channel in the low word, right in the high word,
//                applied to PlaySound, PlayMessageBeep and the media engine's
//                call playback (other players read it through
//                kuv::sound::WaveOutVolume).
#pragma once

#include <cstdint>

#include "win/types.h"

using MMRESULT = UINT;

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;
using LPHWAVEIN = HWAVEIN*;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

#define WAVE_MAPPER (static_cast<UINT>(-1))
#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_QUERY 0x00000001
#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000

#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

UINT waveInGetNumDevs();
// Checks the format (PCM, 1 or 2 channels, 8 or 16 bits, consistent block
// align and byte rate) and that the device takes it; WAVE_FORMAT_QUERY only
// checks. WAVERR_BADFORMAT for a format that cannot be recorded.
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
// WAVERR_STILLPLAYING while buffers are queued; the handle is dead afterwards.
MMRESULT waveInClose(HWAVEIN hwi);

// hwo is ignored: there is one wave-out volume per process.
MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* pdwVolume);
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004

// pszSound NULL stops the sound of the process (TRUE). With SND_MEMORY it is
// the address of a whole WAV image. A synchronous sound blocks the caller until
// it has played or another call stopped it.
BOOL PlaySound(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);
BOOL PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);

#ifndef MB_OK
#define MB_OK 0x00000000L
#endif
#ifndef MB_ICONHAND
#define MB_ICONHAND 0x00000010L
#endif
#ifndef MB_ICONQUESTION
#define MB_ICONQUESTION 0x00000020L
#endif
#ifndef MB_ICONEXCLAMATION
#define MB_ICONEXCLAMATION 0x00000030L
#endif
#ifndef MB_ICONASTERISK
#define MB_ICONASTERISK 0x00000040L
#endif
#ifndef MB_ICONERROR
#define MB_ICONERROR MB_ICONHAND
#endif
#ifndef MB_ICONWARNING
#define MB_ICONWARNING MB_ICONEXCLAMATION
#endif
#ifndef MB_ICONINFORMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#endif
#ifndef MB_ICONSTOP
#define MB_ICONSTOP MB_ICONHAND
#endif
namespace kuv::sound {

// The tone of MessageBeep(uType): MB_ICONASTERISK, MB_ICONEXCLAMATION,
// MB_ICONHAND, MB_ICONQUESTION, or the default tone for anything else
// (0xFFFFFFFF the simple beep). TRUE when it started.
BOOL PlayMessageBeep(UINT uType);

// The wave-out volume as waveOutGetVolume reports it (0xFFFFFFFF at start).
[[nodiscard]] std::uint32_t WaveOutVolume();

}  // namespace kuv::sound
