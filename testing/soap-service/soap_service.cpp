// The service on a cpp-httplib server thread: records, checks and answers.
#include "testing/soap_service.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <strings.h>

#include <ctime>

#include "sip_delivery.h"
#include "voice_store.h"

namespace kuv_test {
namespace {

// Also sent with raw and endless answers, so a client cannot tell those from a proper answer by
// the type.
constexpr const char* kXml = "text/xml; charset=utf-8";

std::string ErrorPageText(int status) {
    return "<html><head><title>Error " + std::to_string(status) +
           "</title></head><body><h1>Server Error</h1><p>The request failed.</p></body></html>";
}

// The verdict TRUE, in any case.
bool IsTrue(const std::string& text) {
    return strcasecmp(text.c_str(), "TRUE") == 0;
}

}  // namespace

// Kind, status and delay keep the defaults of SoapAnswer; the value is escaped later, when the
// envelope is built.
SoapAnswer SoapAnswer::Result(std::string value) {
    SoapAnswer answer;
    answer.text = std::move(value);
    return answer;
}

// Status 500 is what SOAP 1.1 over HTTP prescribes for a fault.
SoapAnswer SoapAnswer::Fault(std::string faultString) {
    SoapAnswer answer;
    answer.kind = Kind::Fault;
    answer.text = std::move(faultString);
    answer.status = 500;
    return answer;
}

SoapAnswer SoapAnswer::Empty() {
    SoapAnswer answer;
    answer.kind = Kind::EmptyBody;
    answer.text.clear();
    return answer;
}

SoapAnswer SoapAnswer::ErrorPage(int status) {
    SoapAnswer answer;
    answer.kind = Kind::ErrorPage;
    answer.text = ErrorPageText(status);
    answer.status = status;
    return answer;
}

SoapAnswer SoapAnswer::Endless(std::chrono::milliseconds chunkDelay) {
    SoapAnswer answer;
    answer.kind = Kind::Endless;
    answer.chunkDelay = chunkDelay;
    return answer;
}

// The text carries the target URL here, not a body.
SoapAnswer SoapAnswer::RedirectTo(std::string url) {
    SoapAnswer answer;
    answer.kind = Kind::Redirect;
    answer.text = std::move(url);
    answer.status = 302;
    return answer;
}

SoapAnswer SoapAnswer::Raw(int status, std::string body) {
    SoapAnswer answer;
    answer.kind = Kind::Raw;
    answer.text = std::move(body);
    answer.status = status;
    return answer;
}

// The text is the whole body; Serve announces its full length but sends only half.
SoapAnswer SoapAnswer::CutShort(std::string body) {
    SoapAnswer answer;
    answer.kind = Kind::CutShort;
    answer.text = std::move(body);
    return answer;
}

// Works on a copy, so the answer it is called on keeps its own delay and can be reused.
SoapAnswer SoapAnswer::After(std::chrono::milliseconds wait) const {
    SoapAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

SoapService::SoapService(SoapServiceOptions options) : options_(std::move(options)) {}

// The threads use this object, and destroying a std::thread that is still joinable would end the
// program.
SoapService::~SoapService() {
    Stop();
}

// Binds in the caller's thread, so that a port in use comes back as a text, and only then starts
// the threads. Returns empty once the server accepts.
std::string SoapService::Start() {
    // libxml2 wants its set-up done before several threads parse, so it comes ahead of the server.
    xmlInitParser();
    server_ = std::make_unique<httplib::Server>();
    // One request per connection, so an idle client does not hold a server thread between
    // requests.
    server_->set_keep_alive_max_count(1);
    server_->set_read_timeout(std::chrono::seconds(5));
    server_->set_write_timeout(std::chrono::seconds(5));
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { Serve(in, out); };
    server_->Post(".*", handler);
    server_->Get(".*", handler);
    if (!server_->bind_to_port(options_.host, options_.port)) {
        // Leaves the object without a server, so a later Stop has nothing to shut down.
        server_.reset();
        return "cannot bind " + options_.host + ":" + std::to_string(options_.port);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that runs: wait for it to accept.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_->is_running()) {
        Stop();
        return "the server did not start";
    }
    // Ends the server after its lifetime even if nobody calls Stop, which cuts this sleep short.
    // It only stops the listening; joining the threads is left to Stop.
    watchdog_ = std::thread([this] {
        if (SleepUnlessStopping(options_.lifetime)) server_->stop();
    });
    return {};
}

// Can be called before Start or repeatedly, as server and threads are tested first. Start does not
// clear stopping_, so an object is good for one run.
void SoapService::Stop() {
    {
        // Set under the lock, so that a sleeper cannot test the flag, miss the change and then
        // miss the notification as well.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    // Wakes delayed handlers and the watchdog; without it the joins below would wait out their
    // delays.
    changed_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    if (watchdog_.joinable()) watchdog_.join();
    // Comes after both joins, since either thread may still be using server_.
    server_.reset();
}

// Replaces an earlier answer for the path. The new one holds for later requests until it is
// scripted again; it is not used up.
void SoapService::Script(const std::string& path, SoapAnswer answer) {
    std::lock_guard guard(lock_);
    answers_[path] = std::move(answer);
}

std::vector<SoapRequest> SoapService::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

// Stop notifies too, but only the count or the limit ends the wait. The count covers all requests
// since the start, not just new ones.
bool SoapService::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
}

// The default HTTP port is left out, while 8080 gives ":8080". The path has to bring its own
// leading slash.
std::string SoapService::Url(const std::string& path) const {
    const std::string port = options_.port == 80 ? "" : ":" + std::to_string(options_.port);
    return "http://" + options_.host + port + path;
}

std::vector<StoredVoice> SoapService::Voices() const {
    std::lock_guard guard(lock_);
    return voices_;
}

bool SoapService::Scripted(const std::string& path) const {
    std::lock_guard guard(lock_);
    return answers_.count(path) != 0;
}

// Returns a copy, so the handler can go on without the lock while a test scripts something else.
// An unscripted path gets a default answer.
SoapAnswer SoapService::AnswerFor(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto found = answers_.find(path);
    return found != answers_.end() ? found->second : SoapAnswer{};
}

void SoapService::Record(SoapRequest request) {
    {
        // Released before the notification, so that a woken waiter does not run straight into a
        // held lock.
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
    }
    changed_.notify_all();
}

// True when the whole wait passed, false when the service stops first.
bool SoapService::SleepUnlessStopping(std::chrono::milliseconds wait) const {
    std::unique_lock guard(lock_);
    // wait_for returns the predicate's last value, true when stopping, hence the negation. The
    // lock is free during the wait, and a notification from Record merely makes it test the flag
    // again.
    return !changed_.wait_for(guard, wait, [&] { return stopping_; });
}

// Keeps the handler, and so the client's answer, waiting until sipp has ended. A failure is
// written to the delivery text and does not change the answer.
void SoapService::Deliver(SoapRequest& request) const {
    const auto user = options_.users.find(request.Field("strUserID"));
    if (user == options_.users.end()) {
        request.delivery = "failed: unknown user";
        return;
    }
    const std::string failed = DeliverTextMessage(
        options_, {user->second, request.Field("strTargetSipUri"), request.Field("strMessage")});
    request.delivery = failed.empty() ? "sent" : "failed: " + failed;
}

// Keeps a sound upload encoded under a new name and, with a proxy, announces
// it to the target as NewVoice.
void SoapService::StoreVoice(SoapRequest& request) {
    StoredVoice voice;
    std::string failed;
    // Serve has already judged the request by now, so a problem added here or below shows in the
    // record while the scripted answer still goes out.
    if (!DecodeBase64(request.Field("strBase64VoiceData"), voice.uploaded)) {
        request.problems.push_back("strBase64VoiceData is not Base64");
        return;
    }
    voice.encoded = EncodeVoice(voice.uploaded, failed);
    if (voice.encoded.empty()) {
        request.problems.push_back(failed);
        return;
    }
    voice.senderId = request.Field("strUserID");
    voice.targetUri = request.Field("strTargetSipUri");
    const auto user = options_.users.find(voice.senderId);
    // An upload from an unknown user is still stored, under the ID in place of a name; only the
    // announcement fails for it.
    voice.senderName = user != options_.users.end() ? user->second.name : voice.senderId;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The variant with a caller's buffer, because several handlers may run at once.
    localtime_r(&now, &local);
    char time[32];
    std::strftime(time, sizeof time, "%Y/%m/%d %H:%M", &local);
    voice.time = time;
    {
        // Number and insertion share one lock, so two uploads cannot take the same name. The first
        // becomes voice1.kvm; numbering by size relies on entries never being removed.
        std::lock_guard guard(lock_);
        voice.file = "voice" + std::to_string(voices_.size() + 1) + ".kvm";
        voices_.push_back(voice);
    }
    request.voiceFile = voice.file;
    if (options_.sipProxy.empty()) return;
    if (user == options_.users.end()) {
        request.delivery = "failed: unknown user";
        return;
    }
    // The voice is in the store before it is announced, so the recipient can fetch it at once. The
    // lock is not held while sipp runs.
    const std::string undelivered =
        DeliverVoiceMessage(options_, {user->second, voice.targetUri, voice.file, voice.time});
    request.delivery = undelivered.empty() ? "sent" : "failed: " + undelivered;
}

// Returns true when it has written the answer and Serve is done. A scripted answer for the page or
// media path takes precedence over the stored content.
bool SoapService::ServeStored(const httplib::Request& in, httplib::Response& out) const {
    if (in.method != "GET" || Scripted(in.path)) return false;
    if (in.path == options_.multiPath) {
        out.set_content(MultiPage(Voices()), "text/html; charset=utf-8");
        return true;
    }
    if (in.path != options_.mediaPath) return false;
    // A missing parameter reads as empty, which matches no stored name and ends in the 404 below.
    const std::string file = in.get_param_value("file");
    for (const StoredVoice& voice : Voices()) {
        if (voice.file == file) {
            out.set_content(voice.encoded, "application/octet-stream");
            return true;
        }
    }
    out.status = 404;
    out.set_content(ErrorPageText(404), "text/html");
    return true;
}

// Runs on server threads, possibly several at once, and goes through check, delivery, record and
// answer in that order. Shared state is reached only through methods that take the lock
// themselves.
void SoapService::Serve(const httplib::Request& in, httplib::Response& out) {
    SoapRequest request;
    request.method = in.method;
    request.path = in.path;
    // Taken from the raw target, so the query stays undecoded: "/m?file=voice1.kvm" gives
    // "file=voice1.kvm".
    const std::size_t question = in.target.find('?');
    if (question != std::string::npos) request.query = in.target.substr(question + 1);
    request.soapAction = in.get_header_value("SOAPAction");
    request.contentType = in.get_header_value("Content-Type");
    for (const auto& [name, value] : in.headers) request.headers.emplace_back(name, value);
    request.body = in.body;
    // A GET is not checked, so its operation stays empty and it counts as sound.
    if (in.method == "POST") CheckSoapRequest(options_, request);
    // Copied because Record below moves the request away, and the answer still needs the name.
    const std::string operation = request.operation;
    const bool sound = request.problems.empty();
    const SoapAnswer answer = AnswerFor(in.path);
    // Delivers only if the client will be told a result; a scripted fault or error page sends no
    // message.
    if (in.method == "POST" && sound && operation == "SendIM" && !options_.sipProxy.empty() &&
        answer.kind == SoapAnswer::Kind::Result) {
        Deliver(request);
    }
    // Any verdict but TRUE means the service refuses the voice, so nothing is stored.
    if (in.method == "POST" && sound && operation == "SendVoice" &&
        answer.kind == SoapAnswer::Kind::Result && IsTrue(answer.text)) {
        StoreVoice(request);
    }
    // After the deliveries, so that the record holds their outcome, and before the answer, so that
    // a test can see a request whose answer is delayed or endless.
    Record(std::move(request));
    if (ServeStored(in, out)) return;

    // A stop during the delay gives 503 at once instead of holding up the shutdown.
    if (answer.delay.count() > 0 && !SleepUnlessStopping(answer.delay)) {
        out.status = 503;
        return;
    }
    out.status = answer.status;
    switch (answer.kind) {
        case SoapAnswer::Kind::Result:
            // Only a Result gives way to this fault. The other kinds are sent as scripted even to
            // a faulty request.
            if (in.method == "POST" && !sound) {
                out.status = 500;
                out.set_content(SoapFaultEnvelope("the request was refused"), kXml);
            } else {
                out.set_content(SoapResultEnvelope(options_.namespaceUri, operation, answer.text),
                                kXml);
            }
            break;
        case SoapAnswer::Kind::Fault:
            out.set_content(SoapFaultEnvelope(answer.text), kXml);
            break;
        case SoapAnswer::Kind::EmptyBody:
            break;
        case SoapAnswer::Kind::ErrorPage:
            out.set_content(answer.text, "text/html");
            break;
        case SoapAnswer::Kind::Redirect:
            out.set_redirect(answer.text, answer.status);
            break;
        case SoapAnswer::Kind::Raw:
            out.set_content(answer.text, kXml);
            break;
        case SoapAnswer::Kind::CutShort: {
            const std::string body = answer.text;
            // Announces the full length, writes the first half and then returns false, which
            // breaks off the transfer: of 10 bytes the client gets 5. The body is captured by
            // value because the provider runs after this handler has returned.
            out.set_content_provider(
                body.size(), "application/octet-stream",
                [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset >= body.size() / 2) return false;
                    return sink.write(body.data(), body.size() / 2);
                });
            break;
        }
        case SoapAnswer::Kind::Endless: {
            const auto pause = answer.chunkDelay;
            // Called again after every chunk, so the answer has no end of its own. The pause also
            // precedes the first chunk, and a stop during a pause returns false and ends the
            // transfer.
            out.set_chunked_content_provider(
                kXml, [this, pause](std::size_t, httplib::DataSink& sink) {
                    static const std::string chunk(4096, 'x');
                    if (pause.count() > 0 && !SleepUnlessStopping(pause)) return false;
                    return sink.write(chunk.data(), chunk.size());
                });
            break;
        }
    }
}

}  // namespace kuv_test
