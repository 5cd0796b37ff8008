// The checks of a SOAP request with libxml2, and the envelopes of the answers.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cstring>
#include <map>
#include <memory>

#include "testing/soap_service.h"

namespace kuv_test {
namespace {

// Elements are matched by these URIs whatever their prefix; only Declares asks for a certain
// prefix too.
constexpr const char* kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

// The fields of each operation, in their order.
const std::map<std::string, std::vector<std::string>>& OperationFields() {
    // The order within a list counts, because CheckOperation compares it as a whole. The map is
    // built once, on first use, and is constant afterwards, so handler threads can read it without
    // a lock.
    static const std::map<std::string, std::vector<std::string>> fields = {
        {"GetKuvUserData", {"strUserID", "strPasswd"}},
        {"SetKuvUserPresence", {"strUserID", "strPasswd", "strPresence"}},
        {"SetKuvHistoryData", {"strUserID", "strPasswd", "strTargetSipUri", "nDirection", "nKind"}},
        {"SendIM", {"strUserID", "strPasswd", "strTargetSipUri", "strMessage"}},
        {"SendVoice", {"strUserID", "strPasswd", "strTargetSipUri", "strBase64VoiceData"}},
    };
    return fields;
}

// Has to be kept in step with OperationFields: an operation listed only there gets an empty path
// here and is then reported as sent to the wrong one.
std::string PathOf(const SoapServiceOptions& options, const std::string& operation) {
    if (operation == "GetKuvUserData" || operation == "SetKuvUserPresence") {
        return options.registPath;
    }
    if (operation == "SetKuvHistoryData") return options.historyPath;
    if (operation == "SendIM") return options.textPath;
    if (operation == "SendVoice") return options.voicePath;
    return {};
}

// A null becomes an empty text, so an absent prefix or encoding can be compared like any other
// value.
std::string Str(const xmlChar* text) {
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// An element in no namespace has a null ns, which has to be ruled out before href is read.
bool InNamespace(const xmlNode* node, const std::string& uri) {
    return node->ns != nullptr && Str(node->ns->href) == uri;
}

// The element children of a node; any other child but a comment is a problem.
std::vector<xmlNode*> Elements(xmlNode* parent, std::vector<std::string>& problems) {
    std::vector<xmlNode*> elements;
    // The parser is not told to drop blanks, so even a line break between two elements is a text
    // node and adds a problem. The elements found are still returned, and the caller can go on
    // checking.
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            elements.push_back(child);
        } else if (child->type != XML_COMMENT_NODE) {
            problems.push_back("text between the elements of " + Str(parent->name));
        }
    }
    return elements;
}

// Looks only at the declarations written on this very node, not at inherited ones. A default xmlns
// has a null prefix, which reads as empty and matches no named prefix.
bool Declares(const xmlNode* node, const char* prefix, const char* uri) {
    for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (Str(ns->prefix) == prefix && Str(ns->href) == uri) return true;
    }
    return false;
}

// Adds up the problems instead of ending at the first, so one request can report several. The name
// and the fields are copied into the request even when they are wrong, and so show up in its
// record.
void CheckOperation(const SoapServiceOptions& options, xmlNode* operation, SoapRequest& request) {
    auto& problems = request.problems;
    request.operation = Str(operation->name);
    // InNamespace comes first because it proves ns is not null before the prefix is read. A
    // prefixed element is refused even with the right URI: only the default namespace will do.
    if (!InNamespace(operation, options.namespaceUri) || operation->ns->prefix != nullptr) {
        problems.push_back("the operation element has no xmlns=\"" + options.namespaceUri + "\"");
    }
    for (xmlNode* field : Elements(operation, problems)) {
        if (!InNamespace(field, options.namespaceUri)) {
            problems.push_back("field " + Str(field->name) + " outside the namespace");
        }
        // CDATA, nested elements and comments count as more than text. An empty field has no
        // children and passes.
        for (xmlNode* inner = field->children; inner != nullptr; inner = inner->next) {
            if (inner->type != XML_TEXT_NODE) {
                problems.push_back("field " + Str(field->name) + " holds more than text");
            }
        }
        // libxml2 allocates this text and leaves it to the caller, so it goes back through
        // xmlFree; Str has copied it by then. Text of nested elements is included.
        std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(field), xmlFree);
        request.fields.emplace_back(Str(field->name), Str(text.get()));
    }
    // Without a known operation there is no field list, path or action to compare with, so the
    // checks end here.
    const auto expected = OperationFields().find(request.operation);
    if (expected == OperationFields().end()) {
        problems.push_back("unknown operation " + request.operation);
        return;
    }
    std::vector<std::string> names;
    for (const auto& field : request.fields) names.push_back(field.first);
    // One comparison catches missing, extra, repeated and swapped fields: strPasswd before
    // strUserID is a problem though both are there.
    if (names != expected->second) problems.push_back("fields of " + request.operation);
    if (PathOf(options, request.operation) != request.path) {
        problems.push_back(request.operation + " sent to " + request.path);
    }
    // The quotes are part of the expected header value. URI and name are joined without a
    // separator, so a URI ending in "ns/" and SendIM give "ns/SendIM" within the quotes.
    const std::string action = "\"" + options.namespaceUri + request.operation + "\"";
    if (request.soapAction != action) {
        problems.push_back("SOAPAction " + request.soapAction + " instead of " + action);
    }
}

// Meant for element content; quotes stay as they are, so the result does not fit an attribute
// value. The loop reads the input only, so an ampersand it writes is not escaped again.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Inserts the body as it stands: callers have to escape the texts in it first.
std::string Envelope(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
           "<soap:Envelope xmlns:soap=\"" + kSoapNamespace + "\" xmlns:xsi=\"" + kXsiNamespace +
           "\" xmlns:xsd=\"" + kXsdNamespace + "\"><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

}  // namespace

// Works from the outside in: transport values, document, envelope, body, operation. It returns
// early only where the next step would have no node to look at. An empty problem list afterwards
// is what Serve takes as a sound request.
void CheckSoapRequest(const SoapServiceOptions& options, SoapRequest& request) {
    auto& problems = request.problems;
    // An exact comparison: another case or a missing space is already a problem.
    if (request.contentType != "text/xml; charset=utf-8") {
        problems.push_back("Content-Type " + request.contentType);
    }
    if (request.body.find('\0') != std::string::npos) problems.push_back("a zero byte in the body");
    // The network is barred for external entities, and parser messages are kept off the error
    // output. With no recovery option a malformed body gives null. The document owns the nodes
    // used below, so what the request keeps has to be copied.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(request.body.data(), static_cast<int>(request.body.size()), "request.xml",
                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) {
        problems.push_back("not well-formed XML");
        return;
    }
    if (Str(doc->version) != "1.0") problems.push_back("XML version " + Str(doc->version));
    // The case of the encoding name is free, but a document without one reads as empty and is
    // reported.
    if (strcasecmp(Str(doc->encoding).c_str(), "utf-8") != 0) {
        problems.push_back("encoding " + Str(doc->encoding));
    }
    xmlNode* envelope = xmlDocGetRootElement(doc.get());
    if (envelope == nullptr || Str(envelope->name) != "Envelope" ||
        !InNamespace(envelope, kSoapNamespace)) {
        problems.push_back("no SOAP 1.1 envelope");
        return;
    }
    if (!Declares(envelope, "soap", kSoapNamespace) || !Declares(envelope, "xsi", kXsiNamespace) ||
        !Declares(envelope, "xsd", kXsdNamespace)) {
        problems.push_back("the envelope does not declare soap, xsi and xsd");
    }
    const auto inEnvelope = Elements(envelope, problems);
    // The size test comes first and guards the access to element 0. A soap:Header beside the Body
    // makes two elements and is refused.
    if (inEnvelope.size() != 1 || Str(inEnvelope[0]->name) != "Body" ||
        !InNamespace(inEnvelope[0], kSoapNamespace)) {
        problems.push_back("the envelope holds no soap:Body alone");
        return;
    }
    const auto inBody = Elements(inEnvelope[0], problems);
    if (inBody.size() != 1) {
        problems.push_back("the body holds no single operation");
        return;
    }
    CheckOperation(options, inBody[0], request);
}

// The first of several equal names wins. A missing field and an empty one look the same to the
// caller.
std::string SoapRequest::Field(const std::string& name) const {
    for (const auto& field : fields) {
        if (field.first == name) return field.second;
    }
    return {};
}

// Header names are compared without case, as HTTP has them. Needed beside Header, which returns an
// empty text both for a missing header and for an empty one.
bool SoapRequest::HasHeader(const std::string& name) const {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

std::string SoapRequest::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
    }
    return {};
}

// Only the value is escaped. For SendIM the value stands in SendIMResult within SendIMResponse;
// with an empty operation the elements are plainly Result and Response.
std::string SoapResultEnvelope(const std::string& namespaceUri, const std::string& operation,
                               const std::string& value) {
    return Envelope("<" + operation + "Response xmlns=\"" + namespaceUri + "\"><" + operation +
                    "Result>" + Escaped(value) + "</" + operation + "Result></" + operation +
                    "Response>");
}

std::string SoapFaultEnvelope(const std::string& faultString) {
    return Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                    Escaped(faultString) + "</faultstring><detail /></soap:Fault>");
}

}  // namespace kuv_test
