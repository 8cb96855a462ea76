#include "http/HostCheck.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace orbantis::http {
namespace {

// One to five decimal digits: the shape of a port number.
bool PortShaped(const std::string& port) {
  // The five-digit cap keeps the later std::stoul calls inside the range of unsigned long.
  return !port.empty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool IsLoopbackHost(const std::string& host, unsigned short listeningPort) {
  std::string name, rest;
  const bool bracketed = !host.empty() && host.front() == '[';
  if (bracketed) {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    name = host.substr(1, close - 1);
    rest = host.substr(close + 1);
  } else {
    const auto colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string::npos) rest = host.substr(colon);
  }
  // An empty Host gives an empty name and no rest, so it reaches make_address_v4, fails there and
  // is refused.
  if (!rest.empty()) {
    const std::string port = rest.substr(1);
    // A bare trailing colon ("[::1]:") leaves an empty port, which is not port-shaped, so the host
    // is refused.
    if (rest.front() != ':' || !PortShaped(port) || std::stoul(port) != listeningPort)
      return false;
  }
  boost::system::error_code error;
  if (bracketed) {
    const auto address = boost::asio::ip::make_address_v6(name, error);
    return !error && address.is_loopback();
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "localhost") return true;
  // Only the four decimal parts: inet_pton's rules, not the resolver's, which
  // also take 127.1 and 0x7f.0.0.1.
  const auto address = boost::asio::ip::make_address_v4(name, error);
  return !error && (address.to_uint() >> 24) == 127;
}

std::string OriginProblem(const std::string& origin) {
  if (origin.empty()) return "an empty origin matches no page.";
  if (origin == "null")
    return "null is the origin of sandboxed pages and of local files, from any site: it cannot be allowed. Serve "
           "the till's page from its own http:// or https:// address and allow that.";
  std::string scheme;
  if (origin.rfind("http://", 0) == 0) scheme = "http";
  else if (origin.rfind("https://", 0) == 0) scheme = "https";
  else return origin + " is not an origin: it starts with http:// or https://, e.g. https://till.example.";
  const std::string rest = origin.substr(scheme.size() + 3);
  if (rest.find_first_of("/?#") != std::string::npos)
    return origin + " has a path; an origin is the scheme, the host and the port only (no \"/\" at the end).";
  if (rest.find('@') != std::string::npos) return origin + " holds a user name; browsers never send one.";
  std::string host = rest, port;
  const auto close = rest.find(']');
  // The colon search starts after any ']', so the colons inside "[::1]" are never taken for a
  // port.
  const auto colon = rest.find(':', close == std::string::npos ? 0 : close);
  if (colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // Ports with a leading zero ("080") or above 65535 are refused, because a browser would never
    // send them that way.
    if (!PortShaped(port) || port.front() == '0' || std::stoul(port) > 65535)
      return origin + " has no valid port.";
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
      return origin + " names the scheme's own port, which browsers leave out: write " + scheme + "://" + host + ".";
  }
  if (host.empty()) return origin + " has no host.";
  for (unsigned char c : host)
    if (std::isupper(c) != 0) return origin + " has capital letters, which browsers never send: write it in lower case.";
  return {};
}

}  // namespace orbantis::http
