/*
 * NextPause returns the current pause and stores the next, so without an override successive calls
 * give 30000, 60000, 120000, 240000, 480000 and then 600000 ms until Reset.
 */
#include "registration_retry.h"

#include <cstdlib>

unsigned int CRegistrationRetry::FirstPause() {
    const char* text = std::getenv("KUV_REGISTER_RETRY_MS");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 10);
        if (end != nullptr && *end == '\0' && value >= 10 && value <= kFirstPauseMs) {
            return static_cast<unsigned int>(value);
        }
    }
    return kFirstPauseMs;
}

unsigned int CRegistrationRetry::NextPause() {
    unsigned int first = FirstPause();
    unsigned int longest = first * kGrowth;
    unsigned int pause = m_uNextMs == 0 ? first : m_uNextMs;
    // Comparing with half the longest pause caps the doubling: 480000 becomes 600000.
    m_uNextMs = pause >= longest / 2 ? longest : pause * 2;
    return pause;
}
