// Conceals missing 8 kHz audio by repeating the last pitch period of what was
// played (waveform substitution as done for G.711): the period is found by
// normalised correlation over the last 20 ms, the repeated stretch grows from
// one to three periods with overlap-added joins, and the audio that comes back
// is blended in from the continuation. How long the synthetic signal keeps its
// level follows how periodic the last 20 ms were: speech, whose pitch moves,
// fades from 10 ms into a gap and is silent after 60 ms; a steady periodic
// sound (a tone, a held note), which repetition continues faithfully, keeps
// its level for up to 80 ms and is silent after 130 ms. After 200 ms of gap
// the past is forgotten, so a stream that resumes (after a hold) plays as it
// comes.
//
// It adds no delay: the first synthetic period follows the played audio
// directly instead of overlap-adding into samples already played.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kuv::media {

class LossConcealer {
public:
    // Received audio about to be played: when it ends a gap (or follows a
    // splice) its start is blended in place with the synthetic continuation;
    // then it joins the history.
    void Receive(std::int16_t* samples, std::size_t count);
    // Writes `count` samples in place of audio that is missing (silence when
    // there is nothing to repeat).
    void Conceal(std::int16_t* out, std::size_t count);
    // The next received audio does not follow the history (a stretch was
    // dropped): blend it in from the continuation of the history.
    void Splice();
    // Forgets the history: nothing before this is ever repeated.
    void Reset();

    // Inside a gap: the last samples written were synthetic.
    [[nodiscard]] bool Concealing() const { return erased_ > 0; }

    static constexpr int kPitchMin = 40;   // 5 ms
    static constexpr int kPitchMax = 120;  // 15 ms
    static constexpr int kHistoryLength = 3 * kPitchMax + kPitchMax / 4;

private:
    void Remember(const std::int16_t* samples, std::size_t count);
    void StartSynthesis();
    void AddPeriod();
    void BlendSegmentEnd();
    float NextSynthetic();
    // The pitch period of the history and how well the last 20 ms match the
    // stretch one period earlier (normalised correlation, at most 1).
    struct Pitch {
        int period;
        float periodicity;
    };
    [[nodiscard]] Pitch FindPitch() const;
    [[nodiscard]] float GainAt(std::size_t erased) const;
    [[nodiscard]] const float* SegmentStart() const;

    std::array<float, kHistoryLength> history_{};
    bool haveHistory_ = false;
    // The pitch buffer of the current gap: a copy of the history whose last
    // `periods_` pitch periods are repeated.
    std::array<float, kHistoryLength> buffer_{};
    std::array<float, kPitchMax / 4> lastQuarter_{};
    std::array<float, kPitchMax / 4> fadeFrom_{};
    int pitch_ = kPitchMin;
    std::size_t fullLevel_ = 0;  // samples of a gap played at full level
    int overlap_ = kPitchMin / 4;
    int periods_ = 1;
    int position_ = 0;           // within the repeated stretch
    int fadeLeft_ = 0;           // samples of fadeFrom_ still to blend out
    std::size_t erased_ = 0;     // samples concealed in this gap
    bool synthesising_ = false;  // buffer_ is set up for this gap or splice
};

}  // namespace kuv::media
