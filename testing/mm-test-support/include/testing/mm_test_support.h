// Helpers of the multimedia tests: a private folder, WAV images, a window that
// records what it receives and a bounded message pump.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "sound/mmsystem.h"
#include "sound/wav.h"
#include "win/window.h"

namespace kuv::sound::testing {

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held; false when it cannot be opened.
inline bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A whole WAV image of 16-bit samples.
inline std::vector<std::uint8_t> WavImage(const StreamFormat& format,
                                          const std::vector<std::int16_t>& samples) {
    // 44 bytes of header, then two per sample: 100 samples make 244 bytes, with 200 given to the
    // header as the data length.
    std::vector<std::uint8_t> image(44 + samples.size() * 2);
    BuildWavHeader(format, static_cast<std::uint32_t>(samples.size() * 2), image.data());
    std::memcpy(image.data() + 44, samples.data(), samples.size() * 2);
    return image;
}

// Samples that differ from their neighbours, so that a shift or a gap shows.
inline std::vector<std::int16_t> Ramp(std::size_t count, int step = 7) {
    std::vector<std::int16_t> samples(count);
    // With step 7 the values run -15000, -14993 and so on up to 15009 at index 4287, then wrap to
    // -14995. The remainder is at most 30010, so a sample never exceeds 15010 and fits 16 bits.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * step) % 30011 - 15000);
    return samples;
}

// Returns no samples when the header does not parse. An odd last byte is dropped: 5 data bytes
// give 2 samples.
inline std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& image, WavInfo* info) {
    std::vector<std::int16_t> samples;
    if (ParseWavHeader(image.data(), image.size(), info) != 0) return samples;
    samples.resize(info->dataBytes / 2);
    std::memcpy(samples.data(), image.data() + info->dataOffset, samples.size() * 2);
    return samples;
}

// Owns a new folder and removes it with its contents at the end. Copying is disabled because the
// first copy destroyed would delete the folder under the other.
class TempDir {
public:
    TempDir() {
        // A writable array, since mkdtemp puts the chosen name in place of the X characters. On
        // failure the path stays empty.
        char pattern[] = "/tmp/kuv-mm-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code does not report failures by throwing, which a destructor
        // must not do.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A top-level window whose procedure records the multimedia reports
// (MM_WIM_*), application and registered messages, and runs an optional hook
// for each.
class RecordingWindow {
public:
    RecordingWindow() {
        // The static makes the registration run once per process, however many windows the tests
        // create; a second one under the same name would fail.
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = &RecordingWindow::Proc;
            wc.lpszClassName = "KuvMmTestWindow";
            return RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        hwnd_ = CreateWindowEx(0, "KuvMmTestWindow", "", 0, 0, 0, 0, 0, nullptr, 0, nullptr, this);
        // Proc finds its object through this pointer, so the object must stay at one address.
        // Messages sent during creation come before it is set and take the default path.
        SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingWindow() { DestroyWindow(hwnd_); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    [[nodiscard]] HWND Handle() const { return hwnd_; }
    std::vector<Received> messages;
    std::function<void(const Received&)> hook;

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        // One lower bound is enough: application messages from WM_USER and registered ones have
        // higher numbers than MM_WIM_OPEN. Lower ones get default handling.
        if (self != nullptr && message >= MM_WIM_OPEN) {
            const Received received{message, wParam, lParam};
            // Stored before the hook runs, so the hook finds the message already in the list. It
            // receives the local copy, which stays valid even if it clears the list.
            self->messages.push_back(received);
            if (self->hook) self->hook(received);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    HWND hwnd_ = nullptr;
};

// Dispatches this thread's messages until `done` holds or `limit` has passed;
// returns whether `done` held.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition comes before the deadline, so one that already holds succeeds even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MSG msg;
        // One message per round, so the condition is checked again after each. Only the calling
        // thread's queue is read, so this must run on the thread that created the window.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
        } else {
            // A short sleep keeps an empty queue from using a whole processor.
            usleep(2000);
        }
    }
    return true;
}

}  // namespace kuv::sound::testing
