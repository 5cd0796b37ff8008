/*
 * Turns one line of text into one action on a SoapService and writes the reply to a stream.
 * RunSoapServiceCommand reads the command word, then ParseAnswer reads the rest of a "script"
 * line, or WriteRequests lists what the service has received. Free text travels escaped by
 * EscapeLine, so that a text with line breaks still fits on one line, and UnescapeLine restores
 * it.
 */
#include "testing/soap_service_control.h"

#include <sstream>

namespace kuv_test {
namespace {

// The rest of the stream after one blank, unescaped.
std::string RestOf(std::istringstream& in) {
    // The skip takes a whole run of blanks, so a text that starts with one needs it written as a
    // backslash and a blank. With nothing left on the line the result is an empty text, not an
    // error.
    std::string rest;
    std::getline(in >> std::ws, rest);
    return UnescapeLine(rest);
}

// A kind that needs a number reads it inside its condition. When the number is missing, no later
// branch matches either, so the result is false and the answer stays as it was.
bool ParseAnswer(std::istringstream& in, SoapAnswer& answer) {
    std::string kind;
    if (!(in >> kind)) return false;
    int number = 0;
    if (kind == "result") {
        answer = SoapAnswer::Result(RestOf(in));
    } else if (kind == "fault") {
        answer = SoapAnswer::Fault(RestOf(in));
    } else if (kind == "empty") {
        answer = SoapAnswer::Empty();
    } else if (kind == "errorpage" && in >> number) {
        answer = SoapAnswer::ErrorPage(number);
    } else if (kind == "endless" && in >> number) {
        answer = SoapAnswer::Endless(std::chrono::milliseconds(number));
    } else if (kind == "redirect") {
        answer = SoapAnswer::RedirectTo(RestOf(in));
    } else if (kind == "raw" && in >> number) {
        answer = SoapAnswer::Raw(number, RestOf(in));
    } else {
        return false;
    }
    return true;
}

void WriteRequests(const SoapService& service, std::ostream& out) {
    for (const SoapRequest& request : service.Requests()) {
        // The dash keeps the word count of this line fixed when no operation was found.
        out << "request " << request.method << ' ' << EscapeLine(request.path) << ' '
            << (request.operation.empty() ? "-" : request.operation) << '\n';
        out << "query " << EscapeLine(request.query) << '\n';
        out << "action " << EscapeLine(request.soapAction) << '\n';
        for (const auto& [name, value] : request.fields) {
            out << "field " << name << ' ' << EscapeLine(value) << '\n';
        }
        for (const std::string& problem : request.problems) {
            out << "problem " << EscapeLine(problem) << '\n';
        }
        if (!request.delivery.empty()) out << "delivery " << EscapeLine(request.delivery) << '\n';
        out << "body " << EscapeLine(request.body) << '\n';
        out << "done\n";
    }
    out << "end\n";
}

}  // namespace

// The backslash itself is doubled, so a typed backslash and "n" cannot be confused with a line
// break on the way back.
std::string EscapeLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has no partner and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        // An unlisted character stands for itself, which is also how a doubled backslash becomes
        // one.
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c == '0' ? '\0' : c;
    }
    return out;
}

bool RunSoapServiceCommand(SoapService& service, const std::string& line, std::ostream& out) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "quit") return false;
    if (command == "requests") {
        WriteRequests(service, out);
    } else if (command == "script") {
        std::string path;
        int delayMs = -1;
        SoapAnswer answer;
        if (!(in >> path >> delayMs) || delayMs < 0 || !ParseAnswer(in, answer)) {
            out << "error script <path> <delay ms> <answer>\n";
        } else {
            service.Script(path, answer.After(std::chrono::milliseconds(delayMs)));
            out << "ok\n";
        }
    } else {
        out << "error unknown command\n";
    }
    // The other side waits for the reply before it goes on, so nothing may stay in the buffer.
    out.flush();
    return true;
}

}  // namespace kuv_test
