// The engine's C entry points, forwarding to the process engine.
#include "media/nsk_engine.h"

#include "media/engine.h"

using kuv::media::ProcessEngine;

extern "C" {

// Default visibility keeps the function exported when the library is built with hidden symbols,
// and C linkage gives it an unmangled name to be looked up by. The same holds for the other entry
// points here.
__attribute__((visibility("default"))) int NskEngInitialize(NskEngEventCallback callback,
                                                            void* context) {
    return ProcessEngine().Initialize(callback, context);
}

__attribute__((visibility("default"))) int RidIzaVutOption(int option, const void* value,
                                                           int* size) {
    return ProcessEngine().SetOption(option, value, size);
}

// On entry *size states the room at value. The tests pass 2 bytes for the 4-byte frame length and
// expect NSKENG_ERR_BAD_ARGUMENT, not a truncated value.
__attribute__((visibility("default"))) int NskEngGetOption(int option, void* value, int* size) {
    return ProcessEngine().GetOption(option, value, size);
}

// A positive result is a channel handle for the calls below. reserved is dropped here, so its
// value has no effect, while addressFamily does reach the engine.
__attribute__((visibility("default"))) int NskEngPrepare(int waveInDevice, int waveOutDevice,
                                                         const char* localAddress,
                                                         unsigned short localPort, int reserved,
                                                         int addressFamily) {
    return ProcessEngine().Prepare(waveInDevice, waveOutDevice, localAddress, localPort,
                                   addressFamily);
}

// reserved is not forwarded. A caller that wants just the port may pass a null address with size
// 0, as the tests do.
__attribute__((visibility("default"))) int NskEngGetLocalAddress(int channel, char* address,
                                                                 int addressSize,
                                                                 unsigned short* port,
                                                                 int reserved) {
    return ProcessEngine().GetLocalAddress(channel, address, addressSize, port);
}

// Needs a handle from NskEngPrepare. reserved is dropped here too.
__attribute__((visibility("default"))) int NskEngStart(int channel, int payloadType,
                                                       const char* remoteAddress,
                                                       unsigned short remotePort, int reserved) {
    return ProcessEngine().Start(channel, payloadType, remoteAddress, remotePort);
}

__attribute__((visibility("default"))) int NskEngStop(int channel) {
    return ProcessEngine().Stop(channel);
}

__attribute__((visibility("default"))) int RidIzaVutDtmfMode(int channel, int mode,
                                                             int payloadType) {
    return ProcessEngine().SetDtmfMode(channel, mode, payloadType);
}

__attribute__((visibility("default"))) int NskEngPutDtmf(int channel, char digit) {
    return ProcessEngine().PutDtmf(channel, digit);
}

// Takes no channel because it acts on the whole engine. The tests rely on NSKENG_OK even when
// nothing was initialised.
__attribute__((visibility("default"))) int NskEngCleanup(void) {
    return ProcessEngine().Cleanup();
}

}  // extern "C"
