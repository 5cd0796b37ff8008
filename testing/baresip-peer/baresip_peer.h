// baresip as the far end of a call: its own configuration folder, a tone from
// an 8 kHz WAV file (made by sox), what it hears recorded by its sndfile
// module, automatic answer, and an optional call placed at start. Optionally
// it registers an account of its own, traces its SIP messages into its log,
// takes commands and reports events on a ctrl_tcp port (see baresip_control.h)
// and knows contacts to send text messages to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/peer_process.h"

namespace kuv_e2e {

class BaresipPeer {
public:
    // Whether the program is installed.
    static bool Installed();

    // Prepares a baresip listening on host:port (UDP; its TLS listener takes
    // port + 1) in `folder`, sending `toneHz`.
    BaresipPeer(std::string folder, std::string host, unsigned short port, int toneHz);
    ~BaresipPeer();  // stops the program

    // Before Start: the account's address of record and its parameters
    // (default: Uri() without registration, answering by itself).
    void SetAccount(const std::string& aor, const std::string& params);
    // Before Start: SIP messages traced into the log.
    void TraceSip() { traceSip_ = true; }
    // Before Start: ctrl_tcp listening on host:port.
    void ListenForControl(unsigned short port) { controlPort_ = port; }
    // Before Start: a line of its contacts file ("Name" <sip:...>).
    void AddContact(const std::string& line) { contacts_.push_back(line); }
    // Before Start: an 8 kHz mono WAV file it sends instead of the tone.
    void SetSource(const std::string& wavPath) { source_ = wavPath; }
    // Before Start: one more of its modules ("plc.so").
    void AddModule(const std::string& module) { modules_.push_back(module); }
    // Before Start: at most `calls` calls at once; a call beyond them is
    // refused with 486 (0: baresip's own limit).
    void LimitCalls(unsigned calls) { maxCalls_ = calls; }

    // Starts it; `dial`, when given, is the URI it calls at once. It quits by
    // itself after `lifeSeconds`. Returns false when it did not start or is
    // not listening within a few seconds.
    bool Start(const std::string& dial, int lifeSeconds);
    void Stop();
    // Kills it with SIGKILL: it ends without hanging up or unregistering.
    void Kill();

    // The samples it received and decoded (8 kHz mono), empty before a call.
    std::vector<std::int16_t> Heard() const;
    // The file it records them into, which grows during a call; empty before.
    std::string HeardFile() const;
    std::string Log() const;
    std::string Uri() const;
    const std::string& Host() const { return host_; }

private:
    std::string folder_;
    std::string host_;
    unsigned short port_;
    int toneHz_;
    std::string aor_;
    std::string accountParams_;
    bool traceSip_ = false;
    unsigned short controlPort_ = 0;
    std::vector<std::string> contacts_;
    std::string source_;
    std::vector<std::string> modules_;
    unsigned maxCalls_ = 0;
    std::unique_ptr<kuv_test::PeerProcess> process_;
};

}  // namespace kuv_e2e
