// A gate for a log that others write: it joins the pieces into lines, folds a line that
// came a short while before into a count, and lets at most a fixed number of lines a second
// through, so that errors that repeat in a tight loop cannot flood the log's destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace siplib {

class LogGate {
public:
    explicit LogGate(std::size_t linesPerSecond) : budget_(linesPerSecond) {}

    // Takes one piece of the log at nowMs; returns the text to write now (often empty).
    std::string Feed(std::string_view piece, int64_t nowMs);

    // Longest line kept; the rest of a longer one is left out.
    static constexpr std::size_t kMaxLine = 1024;
    // How many different recent lines are recognised as repeats.
    static constexpr std::size_t kRecentLines = 8;

private:
    struct Recent {
        std::string line;
        std::size_t repeats = 0;  // not yet reported
        int64_t reportedMs = 0;
    };

    void TakeLine(int64_t nowMs, std::string* out);
    void ReportRepeats(Recent& recent, int64_t nowMs, std::string* out);
    void OpenWindow(int64_t nowMs, std::string* out);
    // Writes one line when the second's budget allows; otherwise it is counted as left out.
    void Write(const std::string& line, std::string* out);

    std::size_t budget_;
    std::string partial_;
    bool partialCut_ = false;
    std::vector<Recent> recent_;  // oldest first
    int64_t windowMs_ = -1;       // start of the current second
    std::size_t written_ = 0;     // in the current second
    std::size_t leftOut_ = 0;     // not yet reported
};

}  // namespace siplib
