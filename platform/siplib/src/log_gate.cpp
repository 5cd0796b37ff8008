/*
 * Joins pieces of a log into lines and decides for each finished line whether it is written,
 * counted as a repeat or counted as left out. Feed cuts the text at newlines and passes each line
 * to TakeLine, which opens the time window first, so that a pending left-out note takes the first
 * place in the new budget. Repeat counts and notes go through Write as well and spend that same
 * budget.
 */
#include "log_gate.h"

#include <algorithm>

namespace siplib {

namespace {
constexpr int64_t kWindowMs = 1000;
}

std::string LogGate::Feed(std::string_view piece, int64_t nowMs) {
    std::string out;
    while (!piece.empty()) {
        std::size_t end = piece.find('\n');
        std::string_view part = piece.substr(0, end);
        std::size_t room = kMaxLine - partial_.size();
        if (part.size() > room) partialCut_ = true;
        partial_.append(part.substr(0, room));
        if (end == std::string_view::npos) break;
        TakeLine(nowMs, &out);
        piece.remove_prefix(end + 1);
    }
    return out;
}

void LogGate::TakeLine(int64_t nowMs, std::string* out) {
    std::string line = std::move(partial_);
    if (partialCut_) line += " [...]";
    partial_.clear();
    partialCut_ = false;
    OpenWindow(nowMs, out);
    auto seen = std::find_if(recent_.begin(), recent_.end(),
                             [&line](const Recent& r) { return r.line == line; });
    if (seen != recent_.end()) {
        // A repeat is only counted; its count comes out at most once a second.
        ++seen->repeats;
        // No timer runs, so a count waits until its line comes again or is pushed out. A line
        // written at 0 ms that returns at 300 and 1100 ms gives nothing, then "repeated 2 more
        // times".
        if (nowMs - seen->reportedMs >= kWindowMs) ReportRepeats(*seen, nowMs, out);
        return;
    }
    // Erasing the oldest entry would lose its pending count, so that is reported first.
    if (recent_.size() == kRecentLines) {
        ReportRepeats(recent_.front(), nowMs, out);
        recent_.erase(recent_.begin());
    }
    recent_.push_back(Recent{line, 0, nowMs});
    Write(line, out);
}

void LogGate::ReportRepeats(Recent& recent, int64_t nowMs, std::string* out) {
    if (recent.repeats > 0) {
        Write("(repeated " + std::to_string(recent.repeats) + " more times: " + recent.line + ")",
              out);
    }
    recent.repeats = 0;
    recent.reportedMs = nowMs;
}

void LogGate::OpenWindow(int64_t nowMs, std::string* out) {
    if (windowMs_ >= 0 && nowMs - windowMs_ < kWindowMs) return;
    windowMs_ = nowMs;
    written_ = 0;
    if (leftOut_ > 0) {
        std::string note = "(" + std::to_string(leftOut_) + " log lines left out)";
        leftOut_ = 0;
        Write(note, out);
    }
}

void LogGate::Write(const std::string& line, std::string* out) {
    if (written_ >= budget_) {
        ++leftOut_;
        return;
    }
    ++written_;
    *out += line;
    *out += '\n';
}

}  // namespace siplib
