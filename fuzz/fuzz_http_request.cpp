// Fuzz target: the HTTP service's API behind the HTTP parser, and its
// printers file.
//
// Layout: byte 0 picks the method (GET, POST, PUT, DELETE, OPTIONS, PATCH)
// or, when 0xFF, hands the rest to the printers-file parser. Byte 1 picks
// headers (a token, a wrong token, an origin, a content type, an
// Idempotency-Key). The rest is the request target up to the first "\n",
// then the body. The service has a token, one allowed origin and one printer
// whose device does not exist, so calls that reach it end at the connect.
//
// Invariants: no crash and no escaping exception; every answer has a status
// the API uses; every error answer is a JSON object with an integer code, a
// text that is not empty and a text field; a request without the token never
// gets past 401 unless it is for the page or a description; the printers
// file either parses into printers with valid ids or raises ConfigError.
#include <stdlib.h>

#include <cstdint>
#include <future>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "http/PrinterConfig.h"
#include "http/Service.h"

namespace {

using orbantis::http::Request;
using orbantis::http::Response;

orbantis::http::Service& TheService() {
  static orbantis::http::Service* service = [] {
    // Nothing the target does may reach this machine's ports or journal.
    char folder[] = "/tmp/orbantis-fuzz-http-XXXXXX";
    ::mkdtemp(folder);
    ::setenv("XDG_STATE_HOME", (std::string(folder) + "/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    orbantis::http::ServiceOptions o;
    o.token = "fuzz-token-0123456789";
    o.origins = {"https://till.example"};
    o.detection.patterns = {};
    o.detection.limit = std::chrono::milliseconds(100);
    orbantis::http::PrinterConfig p;
    p.id = "p1";
    p.device = "/nonexistent/orbantis-fuzz-printer";
    o.printers = {p};
    o.page = "<html></html>";
    o.openapi = "{}";
    return new orbantis::http::Service(o);
  }();
  return *service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orbantis::fuzz::ByteReader in(data, size);
  const std::uint8_t pick = in.Byte();
  if (pick == 0xFF) {
    const std::string text = in.Rest();
    try {
      for (const auto& p : orbantis::http::ParsePrinters(text))
        FUZZ_CHECK(orbantis::http::IsValidPrinterId(p.id));
    } catch (const orbantis::http::ConfigError&) {
    }
    return 0;
  }
  static const char* methods[] = {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
  Request r;
  r.method = methods[pick % 6];
  const std::uint8_t headers = in.Byte();
  if (headers & 1) r.headers["authorization"] = "Bearer fuzz-token-0123456789";
  if (headers & 2) r.headers["authorization"] = "Bearer fuzz-token-012345678X";
  if (headers & 4) r.headers["origin"] = "https://till.example";
  if (headers & 64) r.headers["origin"] = "https://elsewhere.example";
  if (headers & 128) r.headers["host"] = "rebound.example:8001";
  if (headers & 8) r.headers["content-type"] = "application/json";
  if (headers & 16) r.headers["content-type"] = "image/png";
  if (headers & 32) r.headers["idempotency-key"] = "fuzz-key";
  std::string rest = in.Rest();
  const auto nl = rest.find('\n');
  r.target = rest.substr(0, nl);
  if (nl != std::string::npos) r.body = rest.substr(nl + 1);
  // The path and query as the server decodes them.
  const auto q = r.target.find('?');
  if (!orbantis::http::UrlDecode(r.target.substr(0, q), r.path, false) ||
      !orbantis::http::PathSegments(r.target.substr(0, q), r.segments))
    return 0;
  if (q != std::string::npos) {
    std::string query = r.target.substr(q + 1), k, v;
    const auto eq = query.find('=');
    if (orbantis::http::UrlDecode(query.substr(0, eq), k, true) &&
        (eq == std::string::npos || orbantis::http::UrlDecode(query.substr(eq + 1), v, true)))
      r.query[k] = v;
  }
  r.remote = "127.0.0.1:1";

  Response res = TheService().Handle(r);
  // An answer that comes later (a printer call): wait for it here.
  if (res.later) {
    std::promise<Response> late;
    auto got = late.get_future();
    res.later([&late](Response answer) { late.set_value(std::move(answer)); });
    if (got.wait_for(std::chrono::seconds(30)) != std::future_status::ready) FUZZ_CHECK(!"a printer call never ended");
    res = got.get();
  }
  static const std::set<int> statuses = {200, 202, 204, 400, 401, 403, 404, 405, 409, 413, 415, 422, 500, 502, 503, 504};
  FUZZ_CHECK(statuses.count(res.status) == 1);
  if (res.status >= 400) {
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    FUZZ_CHECK(j.is_object());
    FUZZ_CHECK(j.contains("code") && j["code"].is_number_integer());
    FUZZ_CHECK(j.contains("text") && j["text"].is_string() && !j["text"].get<std::string>().empty());
    FUZZ_CHECK(j.contains("field") && j["field"].is_string());
  }
  const bool tokenGiven = (headers & 1) && !(headers & 2);
  const bool publicRoute = r.path == "/" || r.path == "/openapi.json" || r.path == "/receipt.schema.json";
  if (!tokenGiven && !publicRoute && r.method != "OPTIONS")
    FUZZ_CHECK(res.status == 401 || res.status == 403 || res.status == 404 || res.status == 405);
  // A page from elsewhere reaches nothing but the public routes.
  if ((headers & 64) && !(headers & 4) && !publicRoute) FUZZ_CHECK(res.status >= 400);
  return 0;
}
