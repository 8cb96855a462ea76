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

}  // namespace orbantis::http
