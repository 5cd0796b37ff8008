// The pause before registering again after a registration was lost: 30 s at first, doubled
// after every attempt that failed, at most 10 minutes; back to the first pause once a
// registration succeeds. KUV_REGISTER_RETRY_MS sets a shorter first pause for tests (the
// longest pause stays 20 times the first).
#pragma once

class CRegistrationRetry {
public:
    static constexpr unsigned int kFirstPauseMs = 30000;
    static constexpr unsigned int kGrowth = 20;  // the longest pause, in first pauses

    // The pause to wait now; the next one is twice as long, up to the longest.
    unsigned int NextPause();
    void Reset() { m_uNextMs = 0; }

private:
    static unsigned int FirstPause();
    unsigned int m_uNextMs = 0;  // 0: the first pause comes next
};
