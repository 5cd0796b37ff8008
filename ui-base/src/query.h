// The page query of the browser host: reading a URL's query as the page sees
// it and building the URL with a new query.
#pragma once

#include <string>

namespace kuv_uibase {

// The query with its "?" ("" when there is none or it is empty), with every
// "%20" read as a blank.
std::string SearchOf(const std::string& url);
// The query as it stands in the URL ("?..." or ""; a bare "?" stays "?").
std::string RawSearchOf(const std::string& url);
// The URL with its query replaced by text ("?" added when it has none); the
// characters a query cannot hold are percent-encoded, the fragment is kept.
std::string WithSearch(const std::string& url, const std::string& text);
// The text as WithSearch puts it into the URL.
std::string EncodeSearch(const std::string& text);

}  // namespace kuv_uibase
