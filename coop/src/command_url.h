// Command URLs: "kuv://kuv.cmd/" followed by "?key=value" parameters, and the
// command text ("[KUV]" and one "key=value" line per parameter) made from one.
#pragma once

#include <string>
#include <string_view>

namespace kuv::coop {

inline constexpr std::string_view kCommandUrlPrefix = "kuv://kuv.cmd/";
inline constexpr char kCommandServer[] = "kuv.cmd";

// The command text of a URL. Keys and values are not decoded. A URL of another
// server or of a known internet scheme gives the header alone; a parameter that
// holds a line break is dropped, so that no piece can add lines of its own.
std::string CommandTextFromUrl(const char* url);

// Appends "?key=value"; nothing for a NULL or empty key, an empty value for a
// NULL one.
void AppendQueryParam(std::string& url, const char* key, const char* value);

// The URLs that the builders send; empty when a required argument is missing.
std::string RegisterUserUrl(const char* id, const char* passwd, const char* autoLogon);
std::string UnregisterUserUrl();
std::string SendCallUrl(const char* name, const char* uri);
std::string SendImUrl(const char* name, const char* uri, const char* message);
std::string SendVoiceUrl(const char* name, const char* uri);
std::string SetPresenceUrl(int no, const char* text);
std::string DisplayUrl(int target);

}  // namespace kuv::coop
