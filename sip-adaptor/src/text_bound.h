// Bounds a text taken from a peer to a number of whole UTF-8 characters.
#pragma once

#include <cstddef>
#include <string>

// The first maxCharacters characters of text (a missing text gives an empty one). A
// well-formed UTF-8 sequence counts as one character and is never cut; any other byte counts
// as one character by itself, so the result holds at most 4 * maxCharacters bytes.
std::string CutToCharacters(const char* text, std::size_t maxCharacters);
