// orbantis-http's API: the printers of the shop, their routes, the tasks
// they run, the token and the origins allowed. HttpServer hands every request
// to Handle; nothing here knows about sockets.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/Answer.h"
#include "http/Detection.h"
#include "http/HttpServer.h"
#include "http/PrinterConfig.h"
#include "http/KnownSerials.h"
#include "http/PrinterWorker.h"
#include "http/Tasks.h"

namespace orbantis::http {

struct ServiceOptions {
  std::vector<PrinterConfig> printers;
  std::string token;  // empty: no token asked for
  std::vector<std::string> origins;
  DetectionOptions detection;
  std::string page;     // the HTML of GET /
  std::string openapi;  // the JSON of GET /openapi.json
  std::string receiptSchema;  // the JSON of GET /receipt.schema.json
  std::string icon;           // the SVG of GET /favicon.ico
  std::function<void(const std::string&)> log;
  // Called on a printer's thread before each connect (tests shorten the
  // printer's waits with it; the service itself sets none).
  std::function<void(TKELMORA&)> preparePrinter;
};

// What a route gives: an answer now, or a task whose answer the caller
// waits for (at most waitSeconds, then it gets the task).
struct Routed {
  Routed() = default;
  Routed(Answer a) : answer(std::move(a)) {}  // NOLINT: every plain answer is a Routed
  Answer answer;
  std::shared_ptr<Task> pending;
  int waitSeconds = 0;
};

class Service;
struct RouteCall;

// One row of the route table (Service::Routes): the whole of what the
// service knows of a route, its answer included.
struct Route {
  const char* method;
  const char* pattern;  // {name} matches one path segment
  const char* what;     // for the log and the task list
  bool printer;         // may make a printer work (reads included)
  bool open;            // holds no shop data: no token asked, any page may read it
  Routed (Service::*handler)(const RouteCall& call);
};

// A request as its route's handler gets it.
struct RouteCall {
  const Request& request;
  const Route& route;
  const std::map<std::string, std::string>& params;
  std::string id;                         // the printer's, on /printers/{id}...
  std::shared_ptr<PrinterWorker> printer;  // found already, on /printers/{id}...
};

struct Meta;

class Service {
 public:
  explicit Service(ServiceOptions options);
  ~Service();

  // Never waits for a printer: such an answer comes later (Response::later).
  Response Handle(const Request& request);
  // Stops the printers' workers (calls still queued are answered 503); the
  // HTTP server must be stopped first.
  void Shutdown();
  // The answer for a request refused before it reached the API.
  static Response ErrorResponse(int status, const std::string& text);

  // Runs detection on a thread of its own and adds the printers found; the
  // task answers what it found (the running one's task, when a detection
  // runs already).
  std::shared_ptr<Task> StartDetection();

  // The route table: the paths served, in the order they are matched.
  static const std::vector<Route>& Routes();

 private:
  nlohmann::json detect();
  Routed route(const Request& request, const Route& route, const std::map<std::string, std::string>& params);
  // The routes' answers, one per row of the table.
  Routed onPage(const RouteCall& call);
  Routed onIcon(const RouteCall& call);
  Routed onDescription(const RouteCall& call);
  Routed onPrinterList(const RouteCall& call);
  Routed onTask(const RouteCall& call);
  Routed onDetect(const RouteCall& call);
  Routed onIdentity(const RouteCall& call);
  Routed onStatus(const RouteCall& call);
  Routed onDay(const RouteCall& call);
  Routed onReceipt(const RouteCall& call);
  Routed onJournal(const RouteCall& call);
  Routed onReport(const RouteCall& call);
  Routed onCash(const RouteCall& call);
  Routed onClock(const RouteCall& call);
  Routed onSetClock(const RouteCall& call);
  Routed onRaw(const RouteCall& call);
  Routed onLogo(const RouteCall& call);
  Routed onSetLogo(const RouteCall& call);
  Response finish(const Meta& meta, Answer answer) const;
  std::shared_ptr<PrinterWorker> printer(const std::string& id);
  // Runs job on the printer's queue and waits as the request asks (?async,
  // ?timeout); an error answer for a bad query.
  Routed runTask(const Request& request, PrinterWorker& printer, const std::string& what, PrinterWorker::Job job);
  bool authorised(const Request& request) const;
  void log(const std::string& line) const;

  ServiceOptions FOptions;
  TaskBoard FTasks;
  // Shared with the workers, which may outlive the service by a call.
  std::shared_ptr<KnownSerials> FSerials = std::make_shared<KnownSerials>(KnownSerials::DefaultPath());
  std::mutex FLock;
  std::map<std::string, std::shared_ptr<PrinterWorker>> FPrinters;
  // One detection at a time: a second request while one runs gets its task.
  std::atomic<bool> FStopping{false};
  std::mutex FDetectionLock;
  std::shared_ptr<Task> FDetectionTask;
  std::thread FDetectionThread;  // joined before the printers go
};

// Stops in the order that loses no answer: no new connection or request,
// the printers' queues answered and their running calls ended while the
// connections still carry the answers (at most a second more), then the I/O.
void StopGracefully(HttpServer& server, Service& service);

}  // namespace orbantis::http
