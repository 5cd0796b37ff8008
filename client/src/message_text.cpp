// The command text of a text message and the limit it sets on the message.
#include "message_text.h"

CString KuvNewMessageText(const CString& strBase64) {
    CString text;
    text.Format("[%s]\r\n", "KUV");
    text.AppendFormat("%s=%s\r\n", "cmd", "NewMessage");
    text.AppendFormat("%s=%s\r\n", "message", strBase64.GetString());
    return text;
}

int KuvMaxMessageBytes() {
    // Base64 writes 4 characters for every 3 bytes begun.
    const int room = kKuvMaxMessageBody - KuvNewMessageText("").GetLength();
    return room / 4 * 3;
}
