// Whether a request's Host names this machine in a way no other site can
// borrow.
#pragma once

#include <string>

namespace orbantis::http {

// True for localhost, an IPv4 address of 127.0.0.0/8 written out in full
// (127.0.0.1) or an IPv6 loopback address in brackets ([::1]), followed by
// the port the service listens on. A name that a site made to resolve to
// 127.0.0.1 (127.0.0.1.example, localhost.) is no loopback: a page of that
// site would otherwise reach the service as if it were the shop's own
// (DNS rebinding). A Host without a port is a program's (browsers send the
// port whenever it is not 80) and is taken.
bool IsLoopbackHost(const std::string& host, unsigned short listeningPort);

// What is wrong with an origin given to --allow-origin, empty when nothing:
// it must be written as browsers send it (http or https, the host in lower
// case, a port only when it is not the scheme's own, no path), or it would
// never match. "null" is refused: it is the origin of sandboxed pages and
// local files of any site.
std::string OriginProblem(const std::string& origin);

}  // namespace orbantis::http
