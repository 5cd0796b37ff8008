// The peer's URI and display name as last set on a call or text-message object, and the
// copies of them that the object's Get functions hand out.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "text_bound.h"

// What is kept of a peer's URI and of its display name, in whole UTF-8 characters: far above
// anything real, so that no peer can make them grow without limit.
constexpr std::size_t kMaxPeerLabelCharacters = 512;

class CPeerLabel {
public:
    // A missing or empty uri stands for ownUri, this side's own URI.
    void SetUri(const char* uri, const char* ownUri) {
        m_strUri = CutToCharacters(uri != nullptr && uri[0] != '\0' ? uri : ownUri,
                                   kMaxPeerLabelCharacters);
    }
    void SetName(const char* name) { m_strName = CutToCharacters(name, kMaxPeerLabelCharacters); }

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
