// The texts of the local history as they become file names and script text.
//
// A marker file's name carries the peer's name and URI, and the user's folder
// is named after the user id: all three come from outside (peers, pages,
// settings), so each is encoded before it becomes part of a path. Every ":"
// is written as "_" (a name or URI with colons keeps its readable form), and
// the bytes that could leave or break the folder or the name's layout are
// written as "%" and two hexadecimal digits: "/", "\", "(", ")", "%", "_"
// itself, "*" and "?" (wildcards to the file helpers), control bytes and DEL. Decoding turns "_"
// back into ":" and "%XX" into its byte, so a literal "_" reads back as "_".
#pragma once

#include "afx/cstring.h"

// A name or URI as it is written into a marker file's name.
CString KuvEncodeHistoryField(const CString& text);
// The text of a field of a marker file's name.
CString KuvDecodeHistoryField(const CString& field);
// The user id as the name of the user's history folder: encoded as a field,
// and never "." or ".." (a leading "." is encoded as well).
CString KuvEncodeHistoryFolderName(const CString& userId);

// The text for the inside of a double-quoted JavaScript string literal: "\"
// and quotes escaped, control bytes, "<", ">" and the line and paragraph
// separators written as escapes, so no text can end the literal or the line.
CString KuvEscapeScriptString(const CString& text);
