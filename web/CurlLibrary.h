#pragma once
// libcurl is opened on demand (dlopen) rather than linked: it and the TLS,
// LDAP, SSH and Kerberos libraries it pulls in cost a cold start some 20 to
// 30 ms of loading and their constructors before main() could even begin,
// and the window needs none of it before its first fetch. The curl_*
// functions the web code calls are defined in CurlLibrary.cpp and forward to
// the library once it is open.

namespace korvani {

// Opens libcurl and looks up its functions, once per process; later calls
// return at once. False when the library or one of its functions is missing
// (the curl_* functions then fail as libcurl does when it cannot start).
bool openCurlLibrary();

// Whether libcurl is already in the process, without opening it.
bool curlLibraryIsOpen();

} // namespace korvani
