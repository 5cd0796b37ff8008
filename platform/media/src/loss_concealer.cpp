#include "loss_concealer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv::media {
namespace {

constexpr int kCorrelationLength = 160;  // 20 ms compared with the stretch one period back
// Lower bound of the energy that normalises a correlation, so that a nearly
// silent stretch does not win the search.
constexpr float kMinCorrelationPower = 250.0f * kCorrelationLength;
constexpr std::size_t kFrame = 80;  // 10 ms: the unit of fading and of growing the stretch
// The level is held for 10 ms of a gap, up to 80 ms for a periodic sound,
// then falls by 20 % per 10 ms to silence.
constexpr std::size_t kFullLevelMin = kFrame;
constexpr std::size_t kFullLevelMax = 8 * kFrame;
constexpr float kFadePerSample = 0.2f / kFrame;
// Periodicity from which the level is held longer, and from which it is held
// longest: a voiced stretch of speech rarely matches its previous period as
// closely as 0.9 over 20 ms, a steady tone matches it to within quantisation.
constexpr float kPeriodicFrom = 0.9f;
constexpr float kPeriodicFully = 0.98f;
constexpr std::size_t kForgetAfter = 1600;  // 200 ms: a pause, not a loss
constexpr int kBlendGrowth = 32;            // 4 ms more blend per 10 ms of gap
constexpr int kBlendMax = 80;

std::int16_t Clip(float value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0f, 32767.0f)));
}

// Cross-fades `count` samples from `from` (fading out) to `to` into `out`.
void OverlapAdd(const float* from, const float* to, float* out, int count) {
    const float step = 1.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        const float in = step * static_cast<float>(i + 1);
        out[i] = (1.0f - in) * from[i] + in * to[i];
    }
}

}  // namespace

void LossConcealer::Reset() {
    history_.fill(0);
    haveHistory_ = false;
    erased_ = 0;
    synthesising_ = false;
    fadeLeft_ = 0;
}

void LossConcealer::Remember(const std::int16_t* samples, std::size_t count) {
    const std::size_t n = std::min<std::size_t>(count, kHistoryLength);
    const std::size_t keep = kHistoryLength - n;
    std::memmove(history_.data(), history_.data() + n, keep * sizeof(float));
    for (std::size_t i = 0; i < n; ++i) history_[keep + i] = samples[count - n + i];
}

LossConcealer::Pitch LossConcealer::FindPitch() const {
    const float* recent = history_.data() + kHistoryLength - kCorrelationLength;
    Pitch best{kPitchMax, 0.0f};
    float bestScore = -1e30f;
    // From the longest period down, so that a shorter one wins a tie (a
    // periodic signal matches at every multiple of its period).
    for (int lag = kPitchMax; lag >= kPitchMin; --lag) {
        const float* earlier = recent - lag;
        float correlation = 0;
        float energy = 0;
        for (int i = 0; i < kCorrelationLength; ++i) {
            correlation += earlier[i] * recent[i];
            energy += earlier[i] * earlier[i];
        }
        const float score = correlation / std::sqrt(std::max(energy, kMinCorrelationPower));
        if (score >= bestScore) {
            bestScore = score;
            best.period = lag;
        }
    }
    float recentEnergy = 0;
    for (int i = 0; i < kCorrelationLength; ++i) recentEnergy += recent[i] * recent[i];
    best.periodicity =
        std::clamp(bestScore / std::sqrt(std::max(recentEnergy, kMinCorrelationPower)), 0.0f, 1.0f);
    return best;
}

// The gain of the `erased`-th concealed sample of a gap.
float LossConcealer::GainAt(std::size_t erased) const {
    if (erased < fullLevel_) return 1.0f;
    return std::max(0.0f, 1.0f - static_cast<float>(erased - fullLevel_) * kFadePerSample);
}

const float* LossConcealer::SegmentStart() const {
    return buffer_.data() + kHistoryLength - periods_ * pitch_;
}

// Makes the end of the repeated stretch lead into what precedes its start, so
// that each repetition joins the next one smoothly.
void LossConcealer::BlendSegmentEnd() {
    float* end = buffer_.data() + kHistoryLength - overlap_;
    OverlapAdd(lastQuarter_.data(), SegmentStart() - overlap_, end, overlap_);
}

void LossConcealer::StartSynthesis() {
    buffer_ = history_;
    const Pitch pitch = FindPitch();
    pitch_ = pitch.period;
    const float periodic = std::clamp(
        (pitch.periodicity - kPeriodicFrom) / (kPeriodicFully - kPeriodicFrom), 0.0f, 1.0f);
    fullLevel_ = kFullLevelMin + static_cast<std::size_t>(std::lround(
                                     periodic * static_cast<float>(kFullLevelMax - kFullLevelMin)));
    overlap_ = pitch_ / 4;
    periods_ = 1;
    position_ = 0;
    fadeLeft_ = 0;
    std::copy_n(buffer_.data() + kHistoryLength - overlap_, overlap_, lastQuarter_.data());
    BlendSegmentEnd();
    synthesising_ = true;
}

// Repeats one more period (10 and 20 ms into a gap), so that a longer gap is
// not one period buzzing; the old pattern fades into the new one.
void LossConcealer::AddPeriod() {
    const int saved = position_;
    for (int i = 0; i < overlap_; ++i) fadeFrom_[static_cast<std::size_t>(i)] = NextSynthetic();
    position_ = saved;
    while (position_ >= pitch_) position_ -= pitch_;
    ++periods_;
    BlendSegmentEnd();
    fadeLeft_ = overlap_;
}

float LossConcealer::NextSynthetic() {
    const float value = SegmentStart()[position_];
    if (++position_ == periods_ * pitch_) position_ = 0;
    return value;
}

void LossConcealer::Conceal(std::int16_t* out, std::size_t count) {
    if (!haveHistory_) {
        std::memset(out, 0, count * sizeof(std::int16_t));
        return;
    }
    if (!synthesising_) StartSynthesis();
    for (std::size_t i = 0; i < count; ++i) {
        if ((erased_ == kFrame || erased_ == 2 * kFrame) && periods_ < 3) AddPeriod();
        float value = NextSynthetic();
        if (fadeLeft_ > 0) {
            const int j = overlap_ - fadeLeft_;
            const float in = static_cast<float>(j + 1) / static_cast<float>(overlap_);
            value = (1.0f - in) * fadeFrom_[static_cast<std::size_t>(j)] + in * value;
            --fadeLeft_;
        }
        out[i] = Clip(value * GainAt(erased_));
        ++erased_;
    }
    Remember(out, count);
    if (erased_ >= kForgetAfter) Reset();
}

void LossConcealer::Splice() {
    if (!haveHistory_ || erased_ > 0) return;
    StartSynthesis();
}

void LossConcealer::Receive(std::int16_t* samples, std::size_t count) {
    if (haveHistory_ && synthesising_) {
        // The longer the gap, the longer the blend; its synthetic side goes on
        // at the level the gap has reached.
        const std::size_t frames = std::max<std::size_t>(1, (erased_ + kFrame - 1) / kFrame);
        const int length =
            std::min<int>(kBlendMax, overlap_ + static_cast<int>(frames - 1) * kBlendGrowth);
        const int n = std::min<int>(length, static_cast<int>(count));
        const float gain = GainAt(erased_);
        const float step = 1.0f / static_cast<float>(length);
        for (int i = 0; i < n; ++i) {
            const float in = step * static_cast<float>(i + 1);
            const float synthetic = gain > 0.0f ? NextSynthetic() * gain : 0.0f;
            samples[i] = Clip((1.0f - in) * synthetic + in * static_cast<float>(samples[i]));
        }
    }
    erased_ = 0;
    synthesising_ = false;
    fadeLeft_ = 0;
    haveHistory_ = true;
    Remember(samples, count);
}

}  // namespace kuv::media
