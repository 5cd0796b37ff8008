// The peer's URI and display name as the user last set them on a call or text-message
// object, and the copies of them that the object's Get functions hand out.
#pragma once

#include <cstring>
#include <string>

class CPeerLabel {
public:
    // A missing or empty uri stands for ownUri, this side's own URI.
    void SetUri(const char* uri, const char* ownUri) {
        m_strUri = uri != nullptr && uri[0] != '\0' ? uri : ownUri;
    }
    void SetName(const char* name) { m_strName = name != nullptr ? name : ""; }

    // Copy the text with its terminator into buffer; false without a buffer.
    bool CopyUri(char* buffer) const { return CopyOut(m_strUri, buffer); }
    bool CopyName(char* buffer) const { return CopyOut(m_strName, buffer); }

private:
    static bool CopyOut(const std::string& text, char* buffer) {
        if (buffer == nullptr) return false;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return true;
    }

    std::string m_strUri;
    std::string m_strName;
};
