#include "http/HostCheck.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace orbantis::http {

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
  if (!rest.empty()) {
    const std::string port = rest.substr(1);
    if (rest.front() != ':' || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
        std::stoul(port) != listeningPort)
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

}  // namespace orbantis::http
