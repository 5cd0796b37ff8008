// Rewritten by the client with the local history of the user logged on.
var kuvSentCalls = [];
var kuvReceivedCalls = [];
