// The media engine: captures and plays audio on the sound devices and carries it
// as RTP (G.711 mu-law or A-law at 8000 Hz) on UDP channels, with DTMF as RFC 4733
// telephone events or as in-band tones.
//
// Every function may be called from any thread; it does its work and returns
// at once: 0 (NskEngPrepare: a channel handle above 0) or a negative code. The
// event callback is called on the engine's media thread and must not block.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
enum {
    NSKENG_OK = 0,
    NSKENG_ERR_FAILED = -1,
    NSKENG_ERR_BAD_ARGUMENT = -2,
    NSKENG_ERR_NO_CHANNEL = -3,       // the handle names no open channel
    NSKENG_ERR_NOT_INITIALISED = -4,  // NskEngInitialize was not called, or NskEngCleanup was
    NSKENG_ERR_SOCKET = -5,           // the RTP socket cannot be made or bound
    NSKENG_ERR_SOUND_DEVICE = -6,     // a sound device cannot be opened
    NSKENG_ERR_NOT_STARTED = -7,      // the channel is not streaming
    NSKENG_ERR_BUSY = -8,             // too many digits waiting to be sent
};

// Options of RidIzaVutOption and NskEngGetOption.
enum {
    NSKENG_OPTION_TOS = 2,           // type-of-service byte of outgoing RTP (1 byte)
    NSKENG_OPTION_FRAME_LENGTH = 4,  // milliseconds of audio per packet (4 bytes)
};
#define NSKENG_FRAME_LENGTH_MIN 10
#define NSKENG_FRAME_LENGTH_MAX 120
#define NSKENG_FRAME_LENGTH_DEFAULT 20

// DTMF modes of RidIzaVutDtmfMode.
enum {
    NSKENG_DTMF_RFC4733 = 17,  // telephone events in their own RTP payload type
    NSKENG_DTMF_INBAND = 18,   // dual tones mixed into the audio
};
#define NSKENG_TELEPHONE_EVENT_PT 96

// Static RTP payload types the engine codes.
enum {
    NSKENG_PT_PCMU = 0,
    NSKENG_PT_PCMA = 8,
};

// Events reported to the callback of NskEngInitialize.
enum {
    NSKENG_EVENT_DTMF_RECEIVED = 1,  // value: the digit's character, data: none
};

#define NSKENG_ADDRESS_FAMILY_IPV4 0
#define NSKENG_DEFAULT_DEVICE (-1)

typedef void (*NskEngEventCallback)(void* context, int event, int value, void* data, int length);

// Makes the engine ready; calling it again while ready keeps the channels and
// options and only replaces the callback and its context.
int NskEngInitialize(NskEngEventCallback callback, void* context);

// Sets an option from `*size` bytes at `value` (1, 2 or 4 bytes, native order).
// The frame length applies to channels started afterwards, the TOS byte to
// channels prepared or started afterwards.
int RidIzaVutOption(int option, const void* value, int* size);
// Reads an option into `value`; `*size` is its capacity in, the bytes written out.
int NskEngGetOption(int option, void* value, int* size);

// Opens a channel: a UDP socket bound to `localAddress` (IPv4 dotted text) and
// `localPort` (0: any free port). Devices -1 are the configured ones. A channel
// already open on the same address and port is returned again instead of a new one.
int NskEngPrepare(int waveInDevice, int waveOutDevice, const char* localAddress,
                  unsigned short localPort, int reserved, int addressFamily);

// The channel's bound address (into `address`, when given, of `addressSize`
// bytes) and port (into `*port`, when given).
int NskEngGetLocalAddress(int channel, char* address, int addressSize, unsigned short* port,
                          int reserved);

// Streams both ways with `payloadType` (0 PCMU or 8 PCMA) to and from the remote
// address and port. On a channel that streams already it changes the remote side
// and the payload type in place.
int NskEngStart(int channel, int payloadType, const char* remoteAddress, unsigned short remotePort,
                int reserved);

// Stops streaming and closes the channel; its port can be bound again at once.
int NskEngStop(int channel);

// Chooses how NskEngPutDtmf sends digits: NSKENG_DTMF_RFC4733 with the given
// payload type (96 unless the peer chose another), or NSKENG_DTMF_INBAND.
int RidIzaVutDtmfMode(int channel, int mode, int payloadType);

// Sends one digit of "0123456789*#ABCD" on a streaming channel.
int NskEngPutDtmf(int channel, char digit);

// Closes every channel and ends the media thread; the engine must be initialised
// again before use. Calling it when not initialised does nothing.
int NskEngCleanup(void);

#ifdef __cplusplus
}
#endif
