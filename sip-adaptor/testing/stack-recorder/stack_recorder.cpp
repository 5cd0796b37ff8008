/*
 * Keeps the recorder's state in one object behind one mutex. Note appends a record, wakes the
 * waiting tests, blocks if a test asked to hold that function, and then answers with the chosen
 * result or 0. Tests read copies of the records, and choose results and holds, from other threads.
 * A hold runs in order: HoldNext, the call itself, WaitUntilHeld, ReleaseHeld.
 */
#include "stack_recorder.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "recording.h"

namespace stack_recorder {
namespace {

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Record> records;
    std::map<std::string, int> results;
    std::string holdFunction;
    // True while a call is blocked in Note; clearing it lets that call go on.
    bool holding = false;
    // Tells that a call was caught since the last HoldNext or Reset. It stays true after the
    // release, so WaitUntilHeld also succeeds late.
    bool held = false;
    const _SSipCallbackTable* callbacks = nullptr;
    void* context = nullptr;
    bool initialized = false;
    unsigned long nextHandle = 1;
    int nextChannel = 1;
    int frameLength = 20;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

int Note(Record record) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    // Copied first, because the record is moved away on the next line while the name is still
    // needed for the hold and the result.
    std::string function = record.function;
    s.records.push_back(std::move(record));
    s.changed.notify_all();
    // One call can be held at a time; while it blocks, calls from other threads pass through.
    if (!s.holding && s.holdFunction == function) {
        // A hold catches a single call, so the name is cleared before blocking and the next call
        // of the same function runs freely.
        s.holdFunction.clear();
        s.holding = true;
        s.held = true;
        s.changed.notify_all();
        // Waiting gives up the mutex, so tests can still read records, set results and release the
        // call.
        s.changed.wait(lock, [&s] { return !s.holding; });
    }
    // Looked up after the hold, so a SetResult made while the call is blocked still decides its
    // answer.
    auto it = s.results.find(function);
    return it != s.results.end() ? it->second : 0;
}

Record Make(const char* function, unsigned long hSip, unsigned long hSession) {
    Record r;
    r.function = function;
    r.hSip = hSip;
    r.hSession = hSession;
    return r;
}

void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.records.clear();
    s.results.clear();
    s.holdFunction.clear();
    // A call blocked in Note is let go by the notify below and answers 0, since the results are
    // gone too. The callbacks, context and initialized flag are not reset.
    s.holding = false;
    s.held = false;
    s.nextHandle = 1;
    s.nextChannel = 1;
    s.frameLength = 20;
    s.changed.notify_all();
}

void ClearRecords() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().records.clear();
}

std::vector<Record> Records() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().records;
}

std::vector<Record> RecordsOf(const std::string& function) {
    std::vector<Record> out;
    // Records() returns a copy made under the lock, so the entries can be moved from without
    // touching the stored ones.
    for (Record& r : Records()) {
        if (r.function == function) out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> Calls(const std::vector<std::string>& ignore) {
    std::vector<std::string> out;
    for (const Record& r : Records()) {
        bool skip = false;
        for (const std::string& name : ignore) skip = skip || name == r.function;
        if (!skip) out.push_back(r.function);
    }
    return out;
}

bool WaitForCount(const std::string& function, std::size_t count, std::chrono::milliseconds limit) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    // The count covers all records since the last clear, including those made before the wait
    // began, so it may return at once.
    return s.changed.wait_for(lock, limit, [&] {
        std::size_t n = 0;
        for (const Record& r : s.records) n += r.function == function ? 1 : 0;
        return n >= count;
    });
}

void SetResult(const std::string& function, int result) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().results[function] = result;
}

void HoldNext(const std::string& function) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().holdFunction = function;
    // Without this, WaitUntilHeld could succeed on the catch of an earlier hold.
    S().held = false;
}

bool WaitUntilHeld(std::chrono::milliseconds limit) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    return s.changed.wait_for(lock, limit, [&s] { return s.held; });
}

void ReleaseHeld() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().holding = false;
    S().changed.notify_all();
}

const _SSipCallbackTable* Callbacks() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().callbacks;
}

void* Context() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().context;
}

bool Initialized() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().initialized;
}

void Attach(const _SSipCallbackTable* callbacks, void* context) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().callbacks = callbacks;
    S().context = context;
    S().initialized = true;
}

void Detach() {
    std::lock_guard<std::mutex> lock(S().lock);
    S().initialized = false;
    S().callbacks = nullptr;
}

unsigned long NextHandle() {
    std::lock_guard<std::mutex> lock(S().lock);
    // Counting starts at 1, so the first handle is 0x1000 + 1 = 0x1001.
    return 0x1000 + S().nextHandle++;
}

int NextChannel() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().nextChannel++;
}

int FrameLength() {
    std::lock_guard<std::mutex> lock(S().lock);
    return S().frameLength;
}

void SetFrameLength(int milliseconds) {
    std::lock_guard<std::mutex> lock(S().lock);
    S().frameLength = milliseconds;
}

}  // namespace stack_recorder
