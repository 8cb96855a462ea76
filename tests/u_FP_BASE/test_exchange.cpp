// The frame exchange against a scripted printer on a pseudo-terminal.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/EngineFixture.h"

namespace orbantis {
namespace {

using test::AnswerFrame;
using test::AnswerWith;
using test::Bytes;
using test::EngineOnPty;
using test::PeerRequest;
using test::Reply;

// An empty reply writes nothing, so the engine's attempt runs into its timeout.
Reply Silence() { return {}; }

// Status bits that are no error (bit 7, battery low, paper near end, switches)
// leave the command successful.
TEST(Exchange, AnswerDataComesBackAndStatusBytesAreKept) {
  // Every status bit set here is listed above as no error. The test checks that F_S0 to F_S5 keep
  // the answer's status bytes as received.
  EngineOnPty e(AnswerWith("12,345", {0x80, 0x08, 0x02, 0x03, 0x06, 0xDE}));
  ASSERT_EQ(e.openResult, 0);
  // out starts as "stale" to prove that the answer replaces it.
  AnsiString in = "1,0000,1", out = "stale";
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(48, in, out));
  EXPECT_EQ(out, "12,345");
  EXPECT_EQ(e.engine->F_S0, 0x80);
  EXPECT_EQ(e.engine->F_S1, 0x08);
  EXPECT_EQ(e.engine->F_S5, 0xDE);
  const auto requests = e.peer->Executed();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].valid);
  EXPECT_EQ(requests[0].data, "1,0000,1");
}

TEST(Exchange, EmptyAnswerGivesTheSingleZeroByte) {
  EngineOnPty e(AnswerWith(""));
  AnsiString in, out;
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  // An answer with no data yields a one-byte NUL string rather than an empty one.
  EXPECT_EQ(out, AnsiString(1, '\0'));
}

TEST(Exchange, RepeatedAttemptSendsTheIdenticalFrame) {
  EngineOnPty e([](const PeerRequest& r, int index) {
    // The first attempt goes unanswered, so a retry must happen. Requests, not Executed, is read
    // so that both attempts count.
    if (index == 0) return Silence();
    return Reply {{AnswerFrame(r.seq, r.cmd, "done")}};
  });
  AnsiString in = "X", out;
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x31, in, out));
  EXPECT_EQ(out, "done");
  const auto requests = e.peer->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(test::Hex(requests[0].raw), test::Hex(requests[1].raw)) << "same SEQ, same check sum";
  // The first exchange goes out with SEQ 20h, as the trace in the next test shows, and leaves
  // FSeqNumber at 21h even though it took two attempts.
  EXPECT_EQ(e.engine->FSeqNumber, 0x21) << "SEQ advances per exchange, not per attempt";
}

TEST(Exchange, SilentPrinterIsAskedRepeatCountTimesAndTraced) {
  EngineOnPty e([](const PeerRequest&, int) { return Silence(); });
  AnsiString in, out;
  EXPECT_FALSE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  // Two requests show two attempts with the fixture's default repeat count.
  EXPECT_EQ(e.peer->Requests().size(), 2u);
  // HEX_INPUT holds one line per attempt, separated by CRLF, each carrying its attempt number in
  // brackets. The request hex includes the checksum 30 30 36 3A.
  const std::string& trace = e.connector().HEX_INPUT;
  const auto split = trace.find("\r\n");
  ASSERT_NE(split, std::string::npos);
  EXPECT_NE(trace.find("[1]["), std::string::npos);
  EXPECT_NE(trace.find("[2][", split), std::string::npos);
  EXPECT_NE(trace.find("] Request : 01 24 20 21 05 30 30 36 3A "), std::string::npos);
  EXPECT_EQ(e.connector().TIMEOUT_ERROR, -10525);
  // No status arrived, so every error switch stays off.
  for (const auto& sw : e.engine->ERROR_SWITCHES) EXPECT_FALSE(sw.SW_VAL);
}

TEST(Exchange, RepeatCountZeroSendsNothingAndFails) {
  EngineOnPty e(AnswerWith("x"));
  e.connector().SET_REPEAT_COUNT(0);
  AnsiString in, out;
  EXPECT_FALSE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  // Waiting 200 ms without seeing a single request shows that nothing was written.
  EXPECT_FALSE(e.peer->WaitForRequests(1, 200));
}

// NAK ends an attempt at once. The limits below are far longer than the
// test's patience, so an engine that ignored NAK would be caught waiting.
TEST(Exchange, NakFailsTheAttemptAtOnce) {
  EngineOnPty e([](const PeerRequest& r, int index) {
    if (index == 0) return Reply {{{0x15}}};
    return Reply {{AnswerFrame(r.seq, r.cmd, "after nak")}};
  });
  // Both limits are 60 s, and the call runs asynchronously so that WaitForRequests, with its 10 s
  // limit, decides the outcome.
  e.connector().EXIT_BYTIMEVAR = 60000;
  e.connector().FCommTimeouts.ReadTotalTimeoutConstant = 60000;
  AnsiString in, out;
  auto call = std::async(std::launch::async, [&] { return e.engine->CUSTOM_CMD_1(0x21, in, out); });
  ASSERT_TRUE(e.peer->WaitForRequests(2, 10000)) << "the second attempt did not follow the NAK";
  EXPECT_TRUE(call.get());
  EXPECT_EQ(out, "after nak");
}

TEST(Exchange, SynBytesDoNotExtendTheWaitForTheAnswer) {
  EngineOnPty e([](const PeerRequest& r, int) {
    Reply reply;
    // Twenty SYN bytes 25 ms apart take 500 ms, well past EXIT_BYTIMEVAR of 200. With a single
    // attempt, the call fails unless SYN bytes restart the wait.
    for (int i = 0; i < 20; ++i) reply.push_back({{0x16}, 25});  // 500 ms of SYN
    reply.push_back({AnswerFrame(r.seq, r.cmd, "late")});
    return reply;
  });
  e.connector().EXIT_BYTIMEVAR = 200;
  e.connector().SET_REPEAT_COUNT(1);
  AnsiString in, out;
  EXPECT_FALSE(e.engine->CUSTOM_CMD_1(0x21, in, out));
}

TEST(Exchange, SynAndGarbageBeforeThePreambleAreSkipped) {
  EngineOnPty e([](const PeerRequest& r, int) {
    Bytes noise {0x16, 0x16, 0x41, 0x03, 0x16};
    return Reply {{noise}, {AnswerFrame(r.seq, r.cmd, "ok")}};
  });
  AnsiString in, out;
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  EXPECT_EQ(out, "ok");
  // The raw answer trace keeps the skipped noise ahead of the 01h preamble.
  EXPECT_EQ(e.connector().tmpHEX_ANSWER.rfind("16 16 41 03 16 01 ", 0), 0u);
}

struct Corruption {
  const char* name;
  std::function<void(Bytes&)> apply;
};

// Each corruption of an otherwise valid answer fails the attempt; the next
// attempt gets a good answer, so the exchange succeeds on the second try.
TEST(Exchange, EveryAnswerFieldIsChecked) {
  // With "ab" as data, index 6 is the 04h separator. size()-6 is the postamble, size()-2 the last
  // checksum nibble, and truncation removes three bytes.
  const Corruption cases[] = {
      {"length", [](Bytes& f) { f[1] += 1; }},
      {"seq", [](Bytes& f) { f[2] += 1; }},
      {"cmd", [](Bytes& f) { f[3] += 1; }},
      {"separator", [](Bytes& f) { f[4 + 2] = 0x06; }},
      {"postamble", [](Bytes& f) { f[f.size() - 6] = 0x06; }},
      {"check sum", [](Bytes& f) { f[f.size() - 2] ^= 0x01; }},
      {"terminator", [](Bytes& f) { f.back() = 0x02; }},
      {"truncated", [](Bytes& f) { f.resize(f.size() - 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh engine and peer, so the counting of attempts starts over.
    EngineOnPty e([&c](const PeerRequest& r, int index) {
      Bytes f = AnswerFrame(r.seq, r.cmd, "ab");
      if (index == 0) c.apply(f);
      return Reply {{f}};
    });
    AnsiString in, out;
    EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x21, in, out));
    EXPECT_EQ(e.peer->Requests().size(), 2u);
    EXPECT_EQ(out, "ab");
  }
}

TEST(Exchange, FirstCommandIsPrecededByOneStatusRequestEvenWhenThatFails) {
  EngineOnPty e(
      [](const PeerRequest& r, int) {
        // Status requests (4Ah) go unanswered, so the first one uses both of its attempts.
        if (r.cmd == 0x4A) return Silence();
        return Reply {{AnswerFrame(r.seq, r.cmd, "x")}};
      },
      /*firstCommand=*/true);
  AnsiString in, out;
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  const auto requests = e.peer->Requests();
  ASSERT_EQ(requests.size(), 4u);  // two attempts of the status request, then two commands
  EXPECT_EQ(requests[0].cmd, 0x4A);
  EXPECT_EQ(requests[1].cmd, 0x4A);
  EXPECT_EQ(requests[2].cmd, 0x21);
  EXPECT_EQ(requests[3].cmd, 0x21);
  // The failed status exchange used SEQ 20h and still advanced it, so the first command goes out
  // with 21h. The second command is not preceded by another status request.
  EXPECT_EQ(requests[2].seq, 0x21);
}

TEST(Exchange, UnpluggedPrinterFailsTheExchangeWithoutHanging) {
  auto e = std::make_unique<EngineOnPty>([](const PeerRequest&, int) { return Silence(); });
  // The peer is destroyed and the master closed before the call, so the engine writes into a dead
  // pseudo-terminal and must return false.
  e->peer.reset();
  e->pty.CloseMaster();
  AnsiString in, out;
  EXPECT_FALSE(e->engine->CUSTOM_CMD_1(0x21, in, out));
}

// Two callers on one engine: their frames never interleave on the wire and
// each gets the answer to its own request.
TEST(Exchange, ConcurrentCallsAreSerialised) {
  EngineOnPty e([](const PeerRequest& r, int) {
    Bytes f = AnswerFrame(r.seq, r.cmd, "echo:" + r.data);
    // Each answer arrives in two pieces 5 ms apart. A reader that mixed up the callers' bytes or
    // accepted a partial frame would give a wrong echo.
    return Reply {{Bytes(f.begin(), f.begin() + 3), 5}, {Bytes(f.begin() + 3, f.end()), 5}};
  });
  e.connector().EXIT_BYTIMEVAR = 2000;
  auto worker = [&](char tag) {
    int good = 0;
    for (int i = 0; i < 20; ++i) {
      AnsiString in = std::string(1, tag) + std::to_string(i), out;
      if (e.engine->CUSTOM_CMD_1(0x21, in, out) && out == "echo:" + in) ++good;
    }
    return good;
  };
  auto a = std::async(std::launch::async, worker, 'a');
  auto b = std::async(std::launch::async, worker, 'b');
  EXPECT_EQ(a.get(), 20);
  EXPECT_EQ(b.get(), 20);
  const auto requests = e.peer->Requests();
  // Exactly forty valid requests means no retries and no frames interleaved on the wire.
  EXPECT_EQ(requests.size(), 40u);
  for (const auto& r : requests) EXPECT_TRUE(r.valid) << test::Hex(r.raw);
}

TEST(Exchange, TraceFileIsWrittenOnlyInDebugMode) {
  test::TempDir dir;
  EngineOnPty e(AnswerWith("ab"));
  e.connector().DEBUG_FOLDER = dir.Path();
  AnsiString in = "X", out;
  ASSERT_TRUE(e.engine->CUSTOM_CMD_1(0x4A, in, out));
  // Outside debug mode, no trace file is created in DEBUG_FOLDER.
  EXPECT_FALSE(test::FileExists(dir.Path() + "orbantis_LOG.txt"));

  e.connector().DEBUGMODE = true;
  e.connector().HEX_ID = "ID";
  ASSERT_TRUE(e.engine->CUSTOM_CMD_1(0x4A, in, out));
  const std::string trace = test::ReadFile(dir.Path() + "orbantis_LOG.txt");
  // HEX_ID prefixes the attempt marker. The request carries SEQ 21h because the first command used
  // 20h.
  EXPECT_NE(trace.find("ID[1]["), std::string::npos);
  EXPECT_NE(trace.find("] Request : 01 25 21 4A 58 05 "), std::string::npos);
  EXPECT_NE(trace.find("] Answer  : 01 2D 21 4A 61 62 04 "), std::string::npos);
  EXPECT_NE(trace.find("] Answer  : ab"), std::string::npos) << "the answer as text follows its hex";
}

TEST(Exchange, UnwritableDebugFolderDoesNotFailTheCommand) {
  EngineOnPty e(AnswerWith("ab"));
  e.connector().DEBUGMODE = true;
  // The folder under /proc cannot be created or written. The command must still succeed and be
  // carried out once.
  e.connector().DEBUG_FOLDER = "/proc/no-such-folder/";
  AnsiString in, out;
  EXPECT_TRUE(e.engine->CUSTOM_CMD_1(0x21, in, out));
  EXPECT_EQ(e.peer->Executed().size(), 1u);
}

}  // namespace
}  // namespace orbantis
