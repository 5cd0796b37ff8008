// Test support: a SOAP 1.1 web service for the client's tests, served over
// plain HTTP on a thread of the test process (start it inside the test's
// network namespace; the programs the test starts there reach it too).
//
// Every POST is parsed with libxml2 and checked: the XML declaration, the
// envelope and body in the SOAP 1.1 namespace with the xsi and xsd prefixes,
// one operation element in the service's namespace whose children are the
// operation's fields in their order, the Content-Type and the SOAPAction
// header, and that the operation belongs to the path it was sent to. What
// arrived is recorded with the problems found; the answer is what the test
// scripted for the path. GET requests (the media page) are recorded and
// answered the same way, without the SOAP checks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kuv_test {

// The answer the service gives on one path until the test scripts another.
struct SoapAnswer {
    enum class Kind {
        Result,     // the operation's response element holding `text` (escaped)
        Fault,      // a SOAP fault (HTTP 500) with `text` as its faultstring
        EmptyBody,  // HTTP 200 with no body
        ErrorPage,  // an HTML error page with the HTTP status `status`
        Endless,    // a body that never ends
        Redirect,   // HTTP 302 to `text`
        Raw,        // `text` as it stands, with the HTTP status `status`
        CutShort,   // `text`'s length announced, half of it sent, then the connection closed
    };
    Kind kind = Kind::Result;
    std::string text = "TRUE";
    int status = 200;
    std::chrono::milliseconds delay{0};       // before the answer starts: a slow answer
    std::chrono::milliseconds chunkDelay{0};  // between the chunks of an endless body

    static SoapAnswer Result(std::string value);
    static SoapAnswer Fault(std::string faultString);
    static SoapAnswer Empty();
    static SoapAnswer ErrorPage(int status);
    static SoapAnswer Endless(std::chrono::milliseconds chunkDelay = {});
    static SoapAnswer RedirectTo(std::string url);
    static SoapAnswer Raw(int status, std::string body);
    static SoapAnswer CutShort(std::string body);
    SoapAnswer After(std::chrono::milliseconds wait) const;
};

// A user of the service: the sender of the messages it delivers for them.
struct SoapUser {
    std::string sipUri;
    std::string name;
};

// A voice message uploaded with SendVoice: the file as it arrived (the
// client's recording) and as the media page serves it (encoded with the codec).
struct StoredVoice {
    std::string file;  // its name on the media page
    std::string senderId;
    std::string senderName;
    std::string targetUri;
    std::string time;  // "YYYY/MM/DD hh:mm" of its arrival
    std::string uploaded;
    std::string encoded;
};

// One request as it arrived.
struct SoapRequest {
    std::string method;
    std::string path;  // without the query
    std::string query;
    std::string soapAction;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // every header as received
    std::string body;                                          // the bytes as received
    std::string operation;                                     // the operation element's local name
    std::vector<std::pair<std::string, std::string>> fields;   // child elements and their text
    std::vector<std::string> problems;                         // empty for a sound request
    // For a SendIM or SendVoice delivered over SIP: "sent", or "failed: " and
    // why; else empty.
    std::string delivery;
    // For a SendVoice whose upload was stored: the file name the media page
    // serves it under; else empty.
    std::string voiceFile;
    std::string Field(const std::string& name) const;
    // Whether a header of that name (any case) arrived, and its value.
    bool HasHeader(const std::string& name) const;
    std::string Header(const std::string& name) const;
};

struct SoapServiceOptions {
    std::string host = "127.0.0.1";
    int port = 80;
    // The namespace URI of the operations and of SOAPAction.
    std::string namespaceUri = "http://server/XmlWebServices/";
    // The four paths of the service.
    std::string registPath = "/Regist";
    std::string historyPath = "/History";
    std::string textPath = "/Text";
    std::string voicePath = "/Voice";
    // Where GET requests find the stored voice messages (query key "file") and
    // the multi page that lists them, unless the test scripted these paths.
    std::string mediaPath = "/KUVSERVER/KuvGetMedia/Default.aspx";
    std::string multiPath = "/KUVSERVER/Multi/Default.aspx";
    // The service stops by itself after this long at the latest.
    std::chrono::seconds lifetime{120};
    // Delivery of each sound SendIM that is answered with a result: a SIP
    // MESSAGE from the sending user (its URI and name from `users`) to the
    // target URI, with the body "[KUV]", "cmd=NewMessage" and "message=" with
    // the Base64 text, each line ended by CR LF, sent by sipp from
    // sipHost:sipPort through the proxy at sipProxy ("address:port", UDP).
    // None while sipProxy is empty. Each stored voice message is announced
    // the same way with the body "[KUV]", "cmd=NewVoice", "file=", "name="
    // (the sender's) and "time=".
    std::string sipProxy;
    std::string sipHost;  // empty: the service's host
    unsigned short sipPort = 5090;
    std::map<std::string, SoapUser> users;  // by user id
};

class SoapService {
public:
    explicit SoapService(SoapServiceOptions options);
    ~SoapService();  // stops it
    SoapService(const SoapService&) = delete;
    SoapService& operator=(const SoapService&) = delete;

    // Binds and starts serving; empty on success, else what failed.
    std::string Start();
    void Stop();

    // The answer for every following request to `path` (before the query).
    void Script(const std::string& path, SoapAnswer answer);
    std::vector<SoapRequest> Requests() const;
    // The voice messages stored so far, oldest first.
    std::vector<StoredVoice> Voices() const;
    // Waits until at least `count` requests arrived; false at the time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

    const SoapServiceOptions& options() const { return options_; }
    std::string Url(const std::string& path) const;

private:
    void Serve(const httplib::Request& in, httplib::Response& out);
    SoapAnswer AnswerFor(const std::string& path) const;
    void Deliver(SoapRequest& request) const;
    void StoreVoice(SoapRequest& request);
    // A GET of the media or multi page nobody scripted.
    bool ServeStored(const httplib::Request& in, httplib::Response& out) const;
    bool Scripted(const std::string& path) const;
    void Record(SoapRequest request);
    bool SleepUnlessStopping(std::chrono::milliseconds wait) const;

    SoapServiceOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::thread watchdog_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, SoapAnswer> answers_;
    std::vector<SoapRequest> requests_;
    std::vector<StoredVoice> voices_;
};

// The usual stage of a client test: the calling thread enters a network
// namespace of its own (needs root), no HTTP proxy is set, and a service of
// these options listens on the namespace's peer address (kuv_e2e::kPeerHost).
// Null, with the reason in `why`, when any of it failed.
std::unique_ptr<SoapService> StartPrivateSoapService(SoapServiceOptions options, std::string* why);

// The checks alone: the problems of a request body for `path` (its operation
// and fields filled in), so that tests can check bytes they built themselves.
void CheckSoapRequest(const SoapServiceOptions& options, SoapRequest& request);

// A response envelope of the service's kind, and a fault envelope.
std::string SoapResultEnvelope(const std::string& namespaceUri, const std::string& operation,
                               const std::string& value);
std::string SoapFaultEnvelope(const std::string& faultString);

}  // namespace kuv_test
