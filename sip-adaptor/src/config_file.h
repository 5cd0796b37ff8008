// The adaptor's own settings: "config.ini" in the program folder, read each time the SIP
// control is initialised. The file is plain "Key=value" lines; the adaptor never writes it.
#pragma once

#include <cstddef>

// Sizes of the text fields, terminator included.
enum {
    SIP_CONFIG_SERVER_TEXT = 256,
    SIP_CONFIG_SDP_TEXT = 32,
};

struct _SSipConfig {
    unsigned short uSipPort;  // SIPPort: local UDP port, also the port of our requests' targets
    unsigned short uTcpPort;  // TcpPort
    unsigned short uRtpPort;  // RTPPort
    char szRegServer[SIP_CONFIG_SERVER_TEXT];       // SIPRegServer, dotted IPv4 or empty
    char szProxyServer[SIP_CONFIG_SERVER_TEXT];     // SIPProxyServer
    char szRedirectServer[SIP_CONFIG_SERVER_TEXT];  // SIPRedirectServer
    char szPresenceServer[SIP_CONFIG_SERVER_TEXT];  // SIPPresenceServer
    int nMaxCallNum;                                // MaxCallNum: calls plus text messages
    int nMaxRtpNum;                                 // MaxRTPNum: media streams
    int nTransport;                                 // transport
    int nSndExpires;                                // SndExpires: REGISTER expiry in seconds
    int nMsgExpires;                                // MsgExpires: INVITE expiry in seconds
    int nSessionExpires;                            // session_expires
    int nMinSE;                                     // minSE
    int nFrameNum;                                  // frameNum: media frame length
    int nT1Timer;                                   // T1Timer in ms
    int nT2Timer;                                   // T2Timer in ms
    unsigned char uTos;                             // TOS
    int nSessionVersion;                            // SessionVersion
    char szSessionOwner[SIP_CONFIG_SDP_TEXT];       // SessionOwner
    char szSessionName[SIP_CONFIG_SDP_TEXT];        // SessionName
    unsigned char bCodecList;                       // codecList "8 0": PCMA offered first
    int nDtmf;                                      // dtmf
    int nHold;                                      // hold
    unsigned char bQop;                             // Qop (no effect)
    unsigned char bUserInfo;                        // UserInfo
    unsigned char bReinviteAudioPort;               // ReinviteAudioPort
    unsigned char bReinviteSdp;                     // ReinviteSDP
};

// Fills the process-wide record from the file at path (defaults for what is missing, also
// when there is no file). 0, or -1 when a server name cannot be resolved.
int LoadConfigFile(const char* path);

// Looks one key up: 1 and its value when a line "key=value" has one, else 0. dest is always
// set, to an empty text when nothing was found.
int ReadConfigValue(const char* path, const char* key, char* dest, std::size_t capacity);

// The process-wide record of the last load.
_SSipConfig* GetConfigData();

// True when text is taken as an address literal and used as it stands (no lookup).
bool IsConfigAddressLiteral(const char* text);

// Turns a server name into its dotted IPv4 address in place (capacity bytes); a literal
// stays as written. False when the name cannot be resolved.
bool ResolveConfigServer(char* server, std::size_t capacity);
