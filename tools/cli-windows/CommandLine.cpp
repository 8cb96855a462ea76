/*
 * Turns the words of orbantis-cli.exe's command line into an Options record. ParseCommandLine
 * first reads options, each taking its value from the next word or from after "=". It then looks
 * at the first remaining word: receipt, journal and status are tasks with their own arguments, and
 * anything else starts a list of method calls split by "--". On the way, ParseInt checks every
 * number, parseTcp checks --tcp, and setLink lets only one printer link be chosen. HelpText holds
 * the fixed part of the --help text.
 */
#include "CommandLine.h"

#include <climits>

namespace orbantis::cli {
namespace {

// True when s begins with prefix: rfind starting at 0 can only match at position 0, so no later
// part of s is searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Accepts what ParseInt accepts when it is above zero, so "0", "-3" and "x" fail; value is written
// only on success.
bool parsePositive(const std::string& word, int* value) {
  int n = 0;
  if (!ParseInt(word, &n) || n <= 0) return false;
  *value = n;
  return true;
}

bool parseTcp(const std::string& value, Options* o, std::string* error) {
  std::string host;
  std::string port;
  // A bracketed host lets an IPv6 address keep its own colons: "[fe80::1]:4999" finds "]:" at 8,
  // giving host "fe80::1" and port "4999".
  if (startsWith(value, "[")) {  // [IPv6 address]:PORT
    const auto close = value.find("]:");
    // close > 1 refuses "[]:80", whose host would be empty; without "]:" the host stays empty and
    // the error below is given.
    if (close != std::string::npos && close > 1) {
      host = value.substr(1, close - 1);
      port = value.substr(close + 2);
    }
  } else {
    // Without brackets the last colon splits, so "printer:4999" gives host "printer", and colon >
    // 0 refuses ":4999".
    const auto colon = value.rfind(':');
    if (colon != std::string::npos && colon > 0) {
      host = value.substr(0, colon);
      port = value.substr(colon + 1);
    }
  }
  int number = 0;
  // The port is checked as a number, so blanks or a sign that ParseInt allows pass, and the stored
  // text is rebuilt from the number: a port written " 0080" is stored as "80".
  if (host.empty() || !parsePositive(port, &number) || number > 65535) {
    *error = "--tcp needs HOST:PORT with a port from 1 to 65535, e.g. --tcp 192.168.1.50:4999 (not \"" + value +
             "\").";
    return false;
  }
  o->tcpHost = host;
  o->tcpPort = std::to_string(number);
  return true;
}

// Called only after the option's value was read, so a missing value is reported first; a second
// link option of any kind, even the same one twice, is an error.
bool setLink(Options* o, Link link, const std::string& option, std::string* error) {
  if (o->link != Link::None) {
    *error = option + ": give only one of --device, --com and --tcp.";
    return false;
  }
  o->link = link;
  return true;
}

// "\--", "\\--", ...: the word with one backslash fewer.
bool isEscapedSeparator(const std::string& word) {
  // Needs at least one backslash before the closing "--": "\--" is escaped, while "--" itself and
  // "a--" are not; the loop checks every character before the last two.
  if (word.size() < 3 || word.compare(word.size() - 2, 2, "--") != 0) return false;
  for (std::size_t i = 0; i + 2 < word.size(); ++i)
    if (word[i] != '\\') return false;
  return true;
}

// Shared start of the errors given when a task that needs the printer has no link option.
constexpr const char* kWhere = "say where the printer is with --com N, --device PATH or --tcp HOST:PORT";

}  // namespace

// Trims spaces and tabs, takes one optional sign, then requires only digits: "+7" gives 7 and " -5
// " gives -5, while "", "-" and "1.5" fail.
bool ParseInt(const std::string& word, int* value) {
  std::size_t from = 0;
  std::size_t to = word.size();
  while (from < to && (word[from] == ' ' || word[from] == '\t')) ++from;
  while (to > from && (word[to - 1] == ' ' || word[to - 1] == '\t')) --to;
  bool negative = false;
  if (from < to && (word[from] == '-' || word[from] == '+')) negative = word[from++] == '-';
  if (from == to) return false;
  // Accumulated in 64 bits and stopped at INT_MAX + 1, so a long run of digits ends early instead
  // of overflowing; the cap leaves room for "-2147483648".
  long long n = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    n = n * 10 + (word[i] - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) n = -n;
  // Catches the magnitude INT_MAX + 1 when it was not negated: "2147483648" reaches here and is
  // refused, while "-2147483648" fits INT_MIN.
  if (n > INT_MAX || n < INT_MIN) return false;
  *value = static_cast<int>(n);
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& words, Options* o, std::string* error) {
  *o = Options();
  std::size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {  // the end of the options
      // Skipping the "--" lets a method name that starts with "-" follow it.
      ++i;
      break;
    }
    if (word == "/?") {  // what Windows programs answer with their help
      o->help = true;
      return true;
    }
    // A lone "-" also ends the options, so it is read as a method name or a task word.
    if (!startsWith(word, "-") || word == "-") break;  // the first method

    std::string option = word;
    std::string inlineValue;
    bool hasInline = false;
    // Only long options take "=VALUE", and eq > 2 keeps "--=x" whole so it fails as an unknown
    // option; "--baud=9600" becomes option "--baud" with value "9600".
    if (startsWith(word, "--")) {
      const auto eq = word.find('=');
      if (eq != std::string::npos && eq > 2) {
        option = word.substr(0, eq);
        inlineValue = word.substr(eq + 1);
        hasInline = true;
      }
    }
    std::string value;
    // Takes the inline value, or else consumes the next word whatever it looks like, so "--device
    // -x" uses "-x" as the path; i moves past the value for the outer loop.
    auto takeValue = [&]() {
      if (hasInline) {
        value = inlineValue;
        return true;
      }
      if (i + 1 >= words.size()) {
        *error = option + " needs a value.";
        return false;
      }
      value = words[++i];
      return true;
    };
    // For flags: "--keep-open=yes" is refused rather than ignored.
    auto noValue = [&]() {
      if (!hasInline) return true;
      *error = option + " takes no value.";
      return false;
    };

    // Help ends the parse at once, so later words are not checked; the next word becomes the
    // filter only when it does not start with "-".
    if (option == "-h" || option == "--help") {
      o->help = true;
      if (hasInline)
        o->helpFilter = inlineValue;
      else if (i + 1 < words.size() && !startsWith(words[i + 1], "-"))
        o->helpFilter = words[i + 1];
      return true;
    }
    // Like help, this returns before any later word is checked.
    if (option == "--version") {
      o->version = true;
      return true;
    }
    if (option == "--device") {
      if (!takeValue() || !setLink(o, Link::Device, option, error)) return false;
      // An empty value can only come from "--device=" or an empty quoted word.
      if (value.empty()) {
        *error = "--device needs the name of the serial device, e.g. --device \\\\.\\COM12.";
        return false;
      }
      o->devicePath = value;
    } else if (option == "--com") {
      if (!takeValue() || !setLink(o, Link::ComPort, option, error)) return false;
      if (!parsePositive(value, &o->comPort)) {
        *error = "--com needs a port number from 1 up, e.g. --com 1 (not \"" + value + "\").";
        return false;
      }
    } else if (option == "--tcp") {
      if (!takeValue() || !setLink(o, Link::Tcp, option, error) || !parseTcp(value, o, error)) return false;
    } else if (option == "--baud") {
      if (!takeValue()) return false;
      if (!parsePositive(value, &o->baud)) {
        *error = "--baud needs a speed in bit/s, e.g. --baud 115200 (not \"" + value + "\").";
        return false;
      }
    } else if (option == "--code-page") {
      if (!takeValue()) return false;
      if (value != "1251" && value != "1252") {
        *error = "--code-page takes 1252 (Western) or 1251 (Cyrillic), not \"" + value + "\".";
        return false;
      }
      // Only the two checked texts reach here, so anything other than "1251" is 1252.
      o->codePage = value == "1251" ? 1251 : 1252;
    } else if (option == "--replace-unmappable") {
      if (!noValue()) return false;
      o->replaceUnmappable = true;
    } else if (option == "--no-connect") {
      if (!noValue()) return false;
      o->connect = false;
    } else if (option == "--keep-open") {
      if (!noValue()) return false;
      o->keepOpen = true;
    } else if (option == "--keep-going") {
      if (!noValue()) return false;
      o->keepGoing = true;
    } else {
      *error = "unknown option " + option + ".";
      return false;
    }
  }

  // The tasks of their own: a receipt document, the journal.
  if (i < words.size() && words[i] == "receipt") {
    // A task word is recognised only as the first word after the options; the same word later is
    // an ordinary argument.
    o->task = Task::Receipt;
    // Exactly one word must follow: "receipt a.json" makes i + 2 equal the word count, while no
    // file or two files fail.
    if (i + 2 != words.size()) {
      *error = "receipt takes one FILE.json, or - for standard input.";
      return false;
    }
    o->receiptFile = words[i + 1];
    // A receipt needs a printer, and --no-connect does not lift this check.
    if (o->link == Link::None) {
      *error = std::string(kWhere) + " before receipt.";
      return false;
    }
    return true;
  }
  if (i < words.size() && words[i] == "journal") {
    // The journal is read without the printer, so no link is required, and link options given
    // before it are parsed but unused; connect is cleared so nothing connects for this task.
    o->task = Task::Journal;
    o->connect = false;
    // Every word after "journal" goes to ParseJournalWords, whose answer and error become this
    // parse's.
    return ParseJournalWords(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()),
                             &o->journal, error);
  }
  if (i < words.size() && words[i] == "status") {
    o->task = Task::Status;
    // Status takes nothing after it and, like receipt, needs a link even with --no-connect.
    if (i + 1 != words.size()) {
      *error = "status takes no arguments.";
      return false;
    }
    if (o->link == Link::None) {
      *error = std::string(kWhere) + " before status.";
      return false;
    }
    return true;
  }

  // The methods: NAME ARG... separated by "--".
  CallRequest call;
  // Each "--" closes the current call, and the word after it is the next method name; a "--" with
  // no method before it, as in "A -- -- B", adds nothing.
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      if (!call.method.empty()) o->calls.push_back(call);
      call = CallRequest();
    } else if (call.method.empty()) {
      call.method = word;
    } else {
      // Arguments are kept as written except escaped separators: "\--" is stored as "--" and
      // "\\--" as "\--".
      call.args.push_back(isEscapedSeparator(word) ? word.substr(1) : word);
    }
  }
  // The last call has no closing "--", so it is added here.
  if (!call.method.empty()) o->calls.push_back(call);

  // Methods need a link unless --no-connect is given, and then the run may have no calls at all;
  // an empty command line gets "nothing to do." instead of the link advice.
  if (o->link == Link::None && o->connect) {
    *error = words.empty() ? std::string("nothing to do.")
                           : std::string(kWhere) + ", or give --no-connect to call methods without connecting.";
    return false;
  }
  return true;
}

// A raw string, so the backslashes of \\.\COMN and the quotes in the examples print exactly as
// written.
std::string HelpText() {
  return R"HELP(orbantis-cli - call the ORBANTIS fiscal printer driver from the command line

It asks COM for an ORBANTIS.KELMORA object (COM starts orbantis.exe, the
server, when it is not running), connects the object to the printer, calls
the methods you name in the order you name them, prints every result and
event, then closes the printer connection and releases the object.

USAGE
  orbantis-cli [OPTION...] [METHOD [ARG...]] [-- METHOD [ARG...]]...
  orbantis-cli [OPTION...] receipt FILE.json
                                 print a whole receipt document (- reads it
                                 from standard input); its "key" makes it
                                 print once, however often it is sent
  orbantis-cli [OPTION...] status
                                 every status bit the printer has set, with
                                 its text, and whether a receipt is open
  orbantis-cli journal [--key KEY | --day YYYY-MM-DD]
                                 the receipt journal: one receipt, or a day's
                                 receipts with their state (default: today)
  orbantis-cli --help [WORD]     this text; with WORD, only the methods whose
                                 name or description holds WORD (any case);
                                 --help METHOD shows that method whole
  orbantis-cli --version

EXAMPLES
  A whole receipt from a JSON document (sent again after a lost answer, it
  is not printed twice):
    orbantis-cli --com 1 receipt receipt.json
  What became of it, from the journal:
    orbantis-cli journal --key till7-20261210-000123
  A receipt on the printer at COM1, command by command:
    orbantis-cli --com 1 CMD_48_0_0 1 0000 1 -- CMD_49_0_0 A 2.50 ^
                 -- CMD_53_0_0 P 10 -- CMD_56_0_0
  Only check that the printer answers:
    orbantis-cli --tcp 192.168.1.50:4999
  What the printer reports about itself:
    orbantis-cli --com 1 status
  A command by its number with its data text (CUSTOM_CMD reads INPUT_STR and
  answers in INPUT_STR and OUTPUT_STR):
    orbantis-cli --com 1 CUSTOM_CMD 90 ""

THE PRINTER (one of --com, --device, --tcp; options come before the methods)
  --com N           COM port N, the device \\.\COMN
                    (calls initFiscalPrinter N BAUD true true)
  --device PATH     the serial device by its name, e.g. \\.\COM12
                    (calls initFiscalPrinterDevice PATH BAUD true true)
  --tcp HOST:PORT   printer on the network, e.g. 192.168.1.50:4999 or
                    [fe80::1]:4999 (calls INIT_MY_FP2 HOST PORT)
  --baud N          serial speed in bit/s (default 115200; not used with --tcp)
  --code-page CP    the printer's code page: 1252 (Western, default) or 1251
                    (Cyrillic), for printers that print Cyrillic texts
  --replace-unmappable
                    print "?" for a character the code page cannot print
                    (sets replaceUnmappable); without it such a text is
                    refused (-3; CUSTOM_CMD false) and nothing is sent
  Then CONNECT_TO_PRINTER is called; when it fails, the methods do not run
  (unless --keep-going) and the last error text is printed.
  --no-connect      do not call CONNECT_TO_PRINTER; with none of the three
                    options above, no initialisation either. For methods that
                    need no printer, or to call INIT_... and CONNECT_TO_PRINTER
                    yourself as methods.

OTHER OPTIONS
  --keep-going      go on with the next methods after one failed. Without it,
                    the first failure stops the run, so that, for example, a
                    receipt is not paid and closed after one of its lines was
                    refused; the methods not run are listed as "skipped".
  --keep-open       do not call CLOSE_CONNECTION at the end (the server still
                    closes the port when the object is released).
  An option's value may also follow "=": --baud=9600.

METHODS AND THEIR ARGUMENTS
  Write the method name, then its arguments, separated by spaces. Put the word
  -- between one method and the next. From the first method name on, every
  word is an argument, so negative numbers and texts starting with "-" need
  nothing special; write \-- to pass the text "--" itself. Put a text with
  spaces, or an empty text, in double quotes: "Mineral water" "".
  Method names may be written in any case when that leaves no doubt.
  The list below shows the arguments in order. An argument is a text unless
  marked :int (a decimal whole number, e.g. -5) or :bool (true, false, 1, 0).
  [NAMES] are in-out parameters: leave them out and they start empty; the
  printer's answers come back in them and are printed. Give them only to a
  method that reads them, such as CUSTOM_CMD's INPUT_STR.
  A relative file name given to getLogoFromPrinter or saveLogoToPrinter is
  taken from the current folder.

OUTPUT (standard output, each line as it happens; UTF-8)
  CMD_48_0_0 -> 0           the result: a number, true/false, or "text"
    RecCnt = 12             every in-out parameter after the call
    error: <text>           after a negative result, or false from CUSTOM_CMD:
                            the last error text (GetLastErrorMessage)
  event ON_ERROR -5 "text"  events of the object as they come: ON_ERROR code
                            "text", OnStartProgress, OnEndProgress; the
                            OnProgress events of a transfer as one line
                            before OnEndProgress ("98 steps, the last 98
                            \"text\""), with a moving bar in a console
  skipped CMD_56_0_0        a method not run after a failure
  Control characters in texts are shown as \t, \n, \r and \xNN.

EXIT STATUS
  0  every call succeeded (a result >= 0, or true; the result of
     GetLastErrorCode and of the status-bit reads is a value, never a failure)
  1  a call failed: a negative result, false from CUSTOM_CMD, or a fault the
     server reported (printed as "-> fault" with its text)
     receipt: the document was not printed (the line says its state and what
     to do); journal: no journal yet, or no receipt under the key
  2  a usage error, or COM or the server failed; standard error says what
     happened and what to do

Each call may take up to 120 s; a silent printer makes CONNECT_TO_PRINTER take
about 20 s. Ctrl+C ends orbantis-cli; the server then closes the printer
connection and releases the object by itself once it finds the client gone.

THE SERVER
  COM starts orbantis.exe on demand once it is registered: the installer
  registers it, or by hand
    orbantis.exe /RegServer           for all users (as an administrator)
    orbantis.exe /RegServerPerUser    for you (not under Wine, which starts
                                      only a server registered for all users)
  Logs: %APPDATA%\ORBANTIS\. The receipt journal:
  %LOCALAPPDATA%\ORBANTIS\journal.sqlite (orbantis-cli journal reads it).)HELP";
}

}  // namespace orbantis::cli
