// The command text that carries a text message to another client: section
// KUV with cmd=NewMessage and the message in Base64, each line ended by CR LF.
#pragma once

#include "afx/cstring.h"

// The longest body a SIP text message may have, in bytes.
inline constexpr int kKuvMaxMessageBody = 5000;

// "[KUV]", "cmd=NewMessage" and "message=<base64>", each ended by CR LF.
CString KuvNewMessageText(const CString& strBase64);

// The longest message (in bytes) whose command text stays within a SIP text
// message's body: the compose field takes no more.
int KuvMaxMessageBytes();
