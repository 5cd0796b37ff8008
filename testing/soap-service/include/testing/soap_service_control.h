// Test support: the SOAP test service scripted over lines of text, for a
// test that runs it as a program (kuv_soap_service) and talks to it through
// its standard input and output.
//
// Commands, one a line; texts use the escapes \r, \n, \t and \\:
//   script <path> <delay ms> result <text>
//   script <path> <delay ms> fault <text>
//   script <path> <delay ms> empty
//   script <path> <delay ms> errorpage <status>
//   script <path> <delay ms> endless <ms between chunks>
//   script <path> <delay ms> redirect <url>
//   script <path> <delay ms> raw <status> <text>
//   requests          every request so far, then "end"
//   quit
// Each request is written as "request <method> <path> <operation>", then
// "query", "action", "field <name>", "problem", "delivery" and "body" lines with their
// texts, then "done". A command that is understood gets "ok", any other "error <why>".
#pragma once

#include <ostream>
#include <string>

#include "testing/soap_service.h"

namespace kuv_test {

std::string EscapeLine(const std::string& text);
std::string UnescapeLine(const std::string& text);

// Carries out one command line; false for "quit".
bool RunSoapServiceCommand(SoapService& service, const std::string& line, std::ostream& out);

}  // namespace kuv_test
