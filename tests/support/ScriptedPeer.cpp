/*
 * Plays the printer's side of a link: a background thread reads bytes from a pseudo-terminal or
 * from loopback TCP connections accepted one at a time, cuts them into request frames, records
 * each under FLock, and writes back whatever the script returns. AnswerFrame, RequestFrame and
 * appendCheckSum build frames, and the same checksum routine checks the frames received. Requests,
 * Executed, Received and WaitForRequests read the recorded state under the same lock, and FChanged
 * wakes waiters after each batch of bytes. The destructor sets FStop, which the 50 ms polls and 5
 * ms delay steps notice, then joins the thread.
 */
#include "support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace orbantis::test {
namespace {

// Sums every byte after the 01h preamble, keeps the low 16 bits, and writes them as four nibbles
// offset by 30h, then the 03h terminator. Example: for 01 24 20 21 05 the sum is 6Ah, written as
// 30 30 36 3A.
void appendCheckSum(Bytes& frame) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < frame.size(); ++i) sum += frame[i];
  sum &= 0xFFFF;
  for (int shift = 12; shift >= 0; shift -= 4) frame.push_back(static_cast<std::uint8_t>(0x30 + ((sum >> shift) & 0xF)));
  frame.push_back(0x03);
}

// Retries after partial writes; on an error or a zero-byte write it returns quietly with the rest
// unsent.
void writeAll(int fd, const Bytes& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The length byte is 20h plus the bytes from the length byte through the 05h postamble: LEN, SEQ,
// CMD, 04h, six status bytes and 05h make 11, hence 2Bh + n. "ab" gives 2Dh.
Bytes AnswerFrame(std::uint8_t seq, std::uint8_t cmd, const std::string& data, const Status& status) {
  Bytes f {0x01, static_cast<std::uint8_t>(0x2B + data.size()), seq, cmd};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(0x04);
  f.insert(f.end(), status.begin(), status.end());
  f.push_back(0x05);
  appendCheckSum(f);
  return f;
}

// LEN, SEQ, CMD and 05h make 4, hence 24h + n. "X" gives 25h.
Bytes RequestFrame(std::uint8_t seq, std::uint8_t cmd, const std::string& data) {
  Bytes f {0x01, static_cast<std::uint8_t>(0x24 + data.size()), seq, cmd};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(0x05);
  appendCheckSum(f);
  return f;
}

Script AnswerWith(const std::string& data, const Status& status) {
  // Copies the request's SEQ and CMD into each answer, so every answer matches the request it
  // replies to.
  return [data, status](const PeerRequest& r, int) { return Reply {{AnswerFrame(r.seq, r.cmd, data, status)}}; };
}

std::string Hex(const Bytes& bytes) {
  std::string s;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Upper-case bytes separated by single spaces, with none before the first; buf fits " XX" and
    // its NUL.
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", bytes[i]);
    s += buf;
  }
  return s;
}

// FListen stays -1 on this path, which is how serve tells a pseudo-terminal from TCP. The fd is
// not closed here.
ScriptedPeer::ScriptedPeer(int fd, Script script) : FScript(std::move(script)) {
  FThread = std::thread([this, fd] { runPty(fd); });
}

// The zeroed address has port 0, so the system picks a free port and getsockname reads it back.
// bind or listen failing throws before any thread starts.
ScriptedPeer::ScriptedPeer(Script script) : FScript(std::move(script)) {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 4) != 0)
    throw std::runtime_error("listen");
  socklen_t len = sizeof a;
  ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
  FPort = ntohs(a.sin_port);
  // The thread starts only after FPort is set.
  FThread = std::thread([this] { runTcp(); });
}

// Setting FStop before the join is what ends the thread's loops; the listening socket is closed
// only once the thread no longer polls it.
ScriptedPeer::~ScriptedPeer() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  if (FListen >= 0) ::close(FListen);
}

std::vector<PeerRequest> ScriptedPeer::Requests() {
  std::lock_guard<std::mutex> g(FLock);
  return FRequests;
}

// Drops a request whose raw bytes equal those of the one kept just before it. A resend with the
// same SEQ and checksum therefore counts once; non-adjacent duplicates are kept.
std::vector<PeerRequest> ScriptedPeer::Executed() {
  std::vector<PeerRequest> executed;
  for (auto& r : Requests())
    if (executed.empty() || executed.back().raw != r.raw) executed.push_back(std::move(r));
  return executed;
}

Bytes ScriptedPeer::Received() {
  std::lock_guard<std::mutex> g(FLock);
  return FReceived;
}

bool ScriptedPeer::WaitForRequests(std::size_t n, int ms) {
  std::unique_lock<std::mutex> g(FLock);
  // Returns false if fewer than n requests have arrived when ms runs out.
  return FChanged.wait_for(g, std::chrono::milliseconds(ms), [&] { return FRequests.size() >= n; });
}

void ScriptedPeer::runPty(int fd) { serve(fd); }

// Serves one connection at a time. FPending is cleared for each new client, so a partial frame
// left by the previous one is not joined to the next, while FRequests and FReceived keep growing
// across connections.
void ScriptedPeer::runTcp() {
  while (!FStop) {
    pollfd p {FListen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++FConnections;
    {
      std::lock_guard<std::mutex> g(FLock);
      FPending.clear();
    }
    serve(fd);
    ::close(fd);
  }
}

// The 50 ms poll timeout lets FStop be seen even while the link is quiet.
void ScriptedPeer::serve(int fd) {
  std::uint8_t buf[512];
  while (!FStop) {
    pollfd p {fd, POLLIN, 0};
    int r = ::poll(&p, 1, 50);
    if (r <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    // End of file or a hang-up means the TCP client left, so serve returns to accept. On a
    // pseudo-terminal it waits 10 ms and keeps reading, since the slave can be opened again.
    if (n <= 0) {
      if (n == 0 || (p.revents & (POLLHUP | POLLERR))) {
        // TCP: the client left; pty: nobody has the slave open right now.
        if (FListen >= 0) return;
        ::usleep(10000);
      }
      continue;
    }
    bool drop = false;
    onBytes(fd, buf, static_cast<std::size_t>(n), drop);
    if (drop) return;
  }
}

// Frames are parsed under the lock. The script then runs outside it, so Requests and
// WaitForRequests stay usable during scripted pauses.
void ScriptedPeer::onBytes(int fd, const std::uint8_t* p, std::size_t n, bool& drop) {
  std::vector<std::pair<PeerRequest, int>> complete;
  {
    std::lock_guard<std::mutex> g(FLock);
    FReceived.insert(FReceived.end(), p, p + n);
    FPending.insert(FPending.end(), p, p + n);
    while (true) {
      std::size_t start = 0;
      while (start < FPending.size() && FPending[start] != 0x01) ++start;
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<long>(start));
      if (FPending.size() < 2) break;
      // A request frame is LEN - 24h data bytes plus 10 fixed bytes (01h, LEN, SEQ, CMD, 05h, four
      // checksum bytes, 03h); LEN 25h gives 11 bytes. Fewer buffered bytes wait for the next read.
      const std::size_t total = static_cast<std::uint8_t>(FPending[1] - 0x24) + 10u;
      if (FPending.size() < total) break;
      PeerRequest req;
      req.raw.assign(FPending.begin(), FPending.begin() + static_cast<long>(total));
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<long>(total));
      req.seq = req.raw[2];
      req.cmd = req.raw[3];
      // The last six bytes are the postamble, the checksum and the terminator.
      req.data.assign(req.raw.begin() + 4, req.raw.end() - 6);
      // Recomputing the checksum over the frame up to the postamble and comparing the whole frame
      // also checks the checksum and the terminator.
      Bytes check(req.raw.begin(), req.raw.end() - 5);
      appendCheckSum(check);
      req.valid = check == req.raw && req.raw[total - 6] == 0x05;
      FRequests.push_back(req);
      complete.emplace_back(req, static_cast<int>(FRequests.size()) - 1);
    }
  }
  // Waiters are woken after the lock is released, once per batch of bytes read.
  FChanged.notify_all();
  for (const auto& [req, index] : complete) {
    // index is the request's position in FRequests, which counts across all connections.
    for (const auto& part : FScript(req, index)) {
      // The pause runs in 5 ms steps so that stopping cuts it short.
      for (int waited = 0; waited < part.delayMs && !FStop; waited += 5) ::usleep(5000);
      writeAll(fd, part.bytes);
      // dropAfter stops the remaining parts and the remaining requests of this batch; serve then
      // returns.
      if (part.dropAfter) {
        drop = true;
        return;
      }
    }
  }
}

}  // namespace orbantis::test
