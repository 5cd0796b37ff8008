// Registration with the registrar of the settings: REGISTER, one answer to a digest
// challenge, the refresh at half the granted time, and the removal on request.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "callback_codes.h"
#include "control_object.h"
#include "own_contact.h"

namespace {

// "user@host:port;params" of a SIP URI, without scheme, brackets and parameters.
std::string UriKey(const char* uri) {
    std::string text = uri != nullptr ? uri : "";
    if (!text.empty() && text.front() == '<') text.erase(0, 1);
    std::size_t end = text.find_first_of(";>?");
    if (end != std::string::npos) text.resize(end);
    std::size_t colon = text.find(':');
    if (colon != std::string::npos && strncasecmp(text.c_str(), "sip", 3) == 0) {
        text.erase(0, colon + 1);
    }
    return text;
}

bool SameUri(const char* a, const char* b) {
    std::string left = UriKey(a);
    std::string right = UriKey(b);
    return !left.empty() && strcasecmp(left.c_str(), right.c_str()) == 0;
}

// Seconds of a time value from now; none for a date in the past or an unknown kind.
bool TimeSeconds(const _SSipTime* time, unsigned long* seconds) {
    if (time == nullptr) return false;
    if (time->eType == SIP_TIME_DELTA) {
        *seconds = time->ulSeconds;
        return true;
    }
    if (time->eType == SIP_TIME_DATE) {
        std::time_t now = std::time(nullptr);
        if (static_cast<unsigned long>(now) >= time->ulSeconds) return false;
        *seconds = time->ulSeconds - static_cast<unsigned long>(now);
        return true;
    }
    return false;
}

}  // namespace

int CKuvSip_Der::SendRegister(unsigned long hSip, int expires, bool withCredentials) {
    COwnContact contact(ContactUri());
    _SSipTime time{SIP_TIME_DELTA, static_cast<unsigned long>(expires < 0 ? 0 : expires)};
    _SSipHeaderSet headers{};
    headers.pContacts = contact.List();
    headers.pExpires = &time;
    if (withCredentials) {
        headers.pCredentials = const_cast<_SSipCredentialsList*>(m_credentials.List());
    }
    _SSipHost host{m_config.szRegServer, m_config.uSipPort, m_config.uTcpPort, 0};
    return SipRegister(hSip, &host, m_szRegistrarUri, &headers, nullptr);
}

int CKuvSip_Der::RegisterUser(const char* id, const char* password, const char* sipUri,
                              const char* name) {
    CDispatchLock lock(this);
    if (m_nRegState != SIPREG_IDLE) return 0;
    if (m_config.szRegServer[0] == '\0') {
        RegisterNotify(1);
        return 1;
    }
    if (m_hRegister == 0) {
        _SSipAddress address{const_cast<char*>(name != nullptr ? name : ""),
                             const_cast<char*>(sipUri != nullptr ? sipUri : ""), nullptr};
        _SSipHeaderSet headers{};
        headers.pFrom = &address;
        headers.pTo = &address;
        unsigned long handle = 0;
        int result = SipCreateCall(&handle, SIP_SESSION_REGISTRATION, &headers);
        if (result != 0) {
            SetErrorNo(static_cast<unsigned int>(result));
            return 0;
        }
        m_hRegister = handle;
    }
    m_strUserId = id != nullptr ? id : "";
    m_strPassword = password != nullptr ? password : "";
    std::snprintf(m_szRegistrarUri, sizeof m_szRegistrarUri, "sip:%s", m_config.szRegServer);
    if (m_config.bUserInfo && sipUri != nullptr) {
        // The user part of the registered URI at our own address; the scheme always stays.
        const char* at = std::strchr(sipUri, '@');
        if (at != nullptr) {
            std::string user(sipUri, static_cast<std::size_t>(at - sipUri));
            if (user.find(':') == std::string::npos) user = "sip:" + user;
            std::snprintf(m_szLocalUri, sizeof m_szLocalUri, "%s@%s", user.c_str(), m_szLocalIp);
        } else {
            std::snprintf(m_szLocalUri, sizeof m_szLocalUri, "sip:%s", m_szLocalIp);
        }
    }
    int result = SendRegister(m_hRegister, m_config.nSndExpires, false);
    if (result != 0) {
        SetErrorNo(static_cast<unsigned int>(result));
        return 0;
    }
    // The user's own attempt: its outcome is reported as it is, and a retry after an
    // earlier loss gives way to it.
    StopRefreshTimer();
    m_bKeepRegistered = false;
    m_bLossReported = false;
    m_retry.Reset();
    m_nRegState = SIPREG_REGISTERING;
    return 1;
}

int CKuvSip_Der::DeleteUser() {
    CDispatchLock lock(this);
    if (m_nRegState != SIPREG_IDLE) return 0;
    if (m_config.szRegServer[0] == '\0') {
        UnregisterNotify(1);
        return 1;
    }
    int result = SendRegister(m_hRegister, 0, false);
    if (result != 0) {
        SetErrorNo(static_cast<unsigned int>(result));
        return 0;
    }
    StopRefreshTimer();
    m_bKeepRegistered = false;
    m_bLossReported = false;
    m_retry.Reset();
    m_nRegState = SIPREG_UNREGISTERING;
    return 1;
}

unsigned long CKuvSip_Der::GrantedExpiry(const _SSipResponseData& response) const {
    unsigned long seconds = 0;
    const _SSipHeaderSet& headers = response.sHeaderSet;
    if (TimeSeconds(headers.pExpires, &seconds) && seconds > 0) return seconds;
    // The registrar lists every binding of the user: ours is the one with our Contact.
    std::string contact = ContactUri();
    if (headers.pContacts != nullptr) {
        int count = std::min(headers.pContacts->nCount, static_cast<int>(SIP_MAX_CONTACTS));
        for (int i = 0; i < count; ++i) {
            const _SSipContactEntry* entry = headers.pContacts->apContact[i];
            if (entry == nullptr || !SameUri(entry->pszUri, contact.c_str())) continue;
            if (TimeSeconds(entry->pExpires, &seconds) && seconds > 0) return seconds;
        }
    }
    // Nothing stated: the registrar took what we asked for.
    return m_config.nSndExpires > 0 ? static_cast<unsigned long>(m_config.nSndExpires) : 0;
}

void CKuvSip_Der::StartRefreshTimer() {
    StopRefreshTimer();
    if (!m_pTimerList) return;
    // Half the granted time, in 64 bits: a large grant must not wrap into a short refresh.
    unsigned long long interval = static_cast<unsigned long long>(m_ulGrantedExpires) * 500ull;
    if (interval > UINT_MAX) interval = UINT_MAX;
    m_uRefreshTimer =
        m_pTimerList->AddTimer(static_cast<unsigned int>(interval),
                               &CKuvSip_Der::SipRegisterExpireTimeoutCallback, nullptr, false);
}

void CKuvSip_Der::StopRefreshTimer() {
    if (m_uRefreshTimer != 0 && m_pTimerList) m_pTimerList->RemoveTimer(m_uRefreshTimer);
    m_uRefreshTimer = 0;
}

void CKuvSip_Der::RegistrationLost() {
    if (!m_bLossReported) {
        m_bLossReported = true;
        RegisterNotify(5);
    }
    StopRefreshTimer();
    if (!m_pTimerList) return;
    m_uRefreshTimer = m_pTimerList->AddTimer(
        m_retry.NextPause(), &CKuvSip_Der::SipRegisterExpireTimeoutCallback, nullptr, false);
}

void CKuvSip_Der::FinishRegistration(int result) {
    if (m_nRegState == SIPREG_REGISTERING) {
        if (result == 1) {
            RegisterNotify(1);
            StartRefreshTimer();
            m_bKeepRegistered = true;
            m_bLossReported = false;
            m_retry.Reset();
        } else if (m_bKeepRegistered) {
            RegistrationLost();
        } else {
            RegisterNotify(result);
        }
    } else if (m_nRegState == SIPREG_UNREGISTERING) {
        UnregisterNotify(result);
    }
    // Every final outcome ends the use of a challenge's credentials.
    m_credentials.Disarm();
    m_nRegState = SIPREG_IDLE;
}

void CKuvSip_Der::OnSipRespondRegister() {
    CKuvSiplib_Callback* queue = GetKuvSiplib_Callback();
    _SSipCallbackControl* event = queue->GetPCallbackControl();
    const _SSipResponseData* response = event != nullptr ? event->pResponse : nullptr;
    // A response while nothing is pending is stale (the control was ended meanwhile), and
    // a provisional response decides nothing.
    if (response == nullptr || m_nRegState == SIPREG_IDLE || response->uStatusCode < 200) {
        queue->ConsumeHead();
        return;
    }
    unsigned int status = response->uStatusCode;
    int result = 1;
    if (status >= 200 && status < 300) {
        m_ulGrantedExpires = GrantedExpiry(*response);
    } else if (status == 401 || status == 407) {
        const _SSipChallengeList* challenges = response->sHeaderSet.pChallenges;
        const _SSipChallenge* first =
            challenges != nullptr && challenges->nCount > 0 ? challenges->apChallenge[0] : nullptr;
        if (m_credentials.Armed()) {
            m_credentials.Disarm();  // challenged again after our answer
            result = 5;
        } else if (first != nullptr) {
            // REGISTER goes only to the configured registrar: its challenge is answered
            // whatever its realm.
            m_credentials.Arm(*first, m_strUserId, m_strPassword);
            int expires = m_nRegState == SIPREG_UNREGISTERING ? 0 : m_config.nSndExpires;
            int sent = SendRegister(response->hSip, expires, true);
            if (sent == 0) {
                queue->ConsumeHead();
                return;  // the answer to the new request decides
            }
            SetErrorNo(static_cast<unsigned int>(sent));
            result = 5;
        } else {
            result = 5;  // a challenge response without a challenge
        }
    } else {
        result = 5;
    }
    FinishRegistration(result);
    queue->ConsumeHead();
}

void CKuvSip_Der::OnSipDisconnectRegister() {
    if (m_nRegState == SIPREG_REGISTERING) {
        SetErrorNo(KUV_ERROR_REGISTER_ENDED);
        FinishRegistration(5);
    } else if (m_nRegState == SIPREG_UNREGISTERING) {
        SetErrorNo(KUV_ERROR_UNREGISTER_ENDED);
        FinishRegistration(5);
    }
    GetKuvSiplib_Callback()->ConsumeHead();
}

void CKuvSip_Der::OnSipAnnounceRegister() {
    StopRefreshTimer();
    if (m_nRegState == SIPREG_REGISTERING) {
        SetErrorNo(KUV_ERROR_REGISTER_REPORTED);
        FinishRegistration(5);
    } else if (m_nRegState == SIPREG_UNREGISTERING) {
        SetErrorNo(KUV_ERROR_UNREGISTER_REPORTED);
        FinishRegistration(5);
    } else if (m_bKeepRegistered) {
        RegistrationLost();  // nothing would refresh the registration any more
    }
    GetKuvSiplib_Callback()->ConsumeHead();
}

void CKuvSip_Der::SipRegisterExpireTimeoutCallback(unsigned int /*id*/, void* /*param*/) {
    CKuvSip_Der* self = s_pKuvSip_Der.load();
    if (self == nullptr) return;
    CDispatchLock lock(self);
    // Without a registration call (the control was ended) or while a request is out there
    // is nothing to refresh now: the answer to that request restarts the refresh, or the
    // retry after a loss.
    if (self->m_hRegister == 0 || self->m_nRegState != SIPREG_IDLE) return;
    int result = self->SendRegister(self->m_hRegister, self->m_config.nSndExpires, false);
    if (result != 0) {
        self->SetErrorNo(static_cast<unsigned int>(result));
        if (self->m_bKeepRegistered) self->RegistrationLost();
        return;
    }
    self->m_nRegState = SIPREG_REGISTERING;
}
