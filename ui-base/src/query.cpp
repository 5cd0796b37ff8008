/*
 * Cuts a URL into base, query and fragment by plain text search and joins it again around a new
 * query. Reading turns only "%20" back into a blank while writing encodes more characters, so
 * SearchOf does not undo EncodeSearch in general.
 */
#include "query.h"

namespace kuv_uibase {
namespace {

struct Parts {
    std::string base;    // up to the query
    std::string search;  // "?..." or ""
    std::string hash;    // "#..." or ""
};

// The fragment is cut off first, so a '?' behind the '#' stays in it: "p#a?b" gives the base "p",
// no search and the hash "#a?b".
Parts Split(const std::string& url) {
    Parts parts;
    const std::size_t hash = url.find('#');
    const std::string head = url.substr(0, hash);
    if (hash != std::string::npos) parts.hash = url.substr(hash);
    const std::size_t query = head.find('?');
    parts.base = head.substr(0, query);
    if (query != std::string::npos) parts.search = head.substr(query);
    return parts;
}

}  // namespace

std::string RawSearchOf(const std::string& url) {
    return Split(url).search;
}

std::string SearchOf(const std::string& url) {
    std::string search = RawSearchOf(url);
    if (search == "?") return {};  // the page reads an empty query as none
    for (std::size_t at = search.find("%20"); at != std::string::npos;
         at = search.find("%20", at)) {
        search.replace(at, 3, " ");
        ++at;
    }
    return search;
}

std::string EncodeSearch(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // One leading '?' is dropped because out brings its own: "?a b" and "a b" both give "?a%20b".
    const std::string body = !text.empty() && text[0] == '?' ? text.substr(1) : text;
    out += '?';
    // Unsigned, so that bytes from 0x80 up index kHex correctly: 0xC3 gives "%C3". A '%' passes
    // unchanged, so encoded text is not encoded twice.
    for (unsigned char c : body) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string WithSearch(const std::string& url, const std::string& text) {
    const Parts parts = Split(url);
    return parts.base + EncodeSearch(text) + parts.hash;
}

}  // namespace kuv_uibase
