/*
 * Serves the automation class over D-Bus with Qt's bus library. KelmoraServer registers one
 * ClassNode as a virtual object with sub-paths at the root, so every call below it reaches
 * ClassNode, which answers CreateObject and hands other paths to the ObjectNode found by numeric
 * id. An ObjectNode checks and converts arguments on the bus thread, posts the table entry's call
 * to its ObjectWorker and replies from there, while events go back as targeted signals through one
 * BusEventSink. The server watches each creator's and sink's unique name, releases objects whose
 * clients leave or that sit orphaned and idle, and, when started by the bus, gives up its name and
 * quits once the last object is gone unless a late CreateObject reclaims it.
 */
#include "dbus/KelmoraBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "dbus/InterfaceXml.h"
#include "uORBANTIS/InterfaceTable.h"
#include "uORBANTIS/ObjectWorker.h"
#include "dbus/Registration.h"
#include "uORBANTIS/TKELMORA.h"

namespace orbantis::automation {
namespace {

// Objects live at this root followed by a slash and a decimal id; Find parses that id back out of
// a call's path.
const QString kObjectRoot = QStringLiteral("/ORBANTIS/KELMORA");
const QString kClassInterface = QStringLiteral("ORBANTIS.KELMORA");
const QString kInterface = QStringLiteral("ORBANTIS.IKELMORA");
const QString kEvents = QStringLiteral("ORBANTIS.IKELMORAEvents");
const QString kAutomation = QStringLiteral("ORBANTIS.Automation");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// How long a server that gave up its bus name still answers the calls the
// bus routed to it before: they are in its queue already, so a short time.
constexpr int kEndGraceMs = 200;

// Conversions between the table's UTF-16 WideString, UTF-8 std::string and QString.
QString toQ(const WideString& w) { return QString::fromStdU16String(w); }
WideString fromQ(const QString& q) { return q.toStdU16String(); }
QString toQ(const std::string& utf8) { return QString::fromStdString(utf8); }

// Maps each Value alternative to the matching QVariant; a value that is neither an int32 nor a
// bool is read as the WideString alternative.
QVariant toVariant(const Value& v) {
  if (std::holds_alternative<std::int32_t>(v)) return QVariant::fromValue(std::get<std::int32_t>(v));
  if (std::holds_alternative<bool>(v)) return QVariant::fromValue(std::get<bool>(v));
  return QVariant::fromValue(toQ(std::get<WideString>(v)));
}

// Late binding converts as automation does: any integer type to an integer,
// an integer or a boolean to a boolean, only a string to a string.
std::optional<Value> convert(const QVariant& in, ArgType type) {
  QVariant v = in;
  // An argument may arrive wrapped in a D-Bus variant, as the elements of Invoke's av do; it is
  // unwrapped first so that its real type is the one checked.
  if (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  const int t = v.userType();
  const bool isInteger = t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong ||
                         t == QMetaType::ULongLong || t == QMetaType::Short || t == QMetaType::UShort ||
                         t == QMetaType::UChar || t == QMetaType::Char || t == QMetaType::SChar;
  switch (type) {
    case ArgType::Int: {
      if (!isInteger) return std::nullopt;
      bool ok = false;
      const qlonglong n = v.toLongLong(&ok);
      // A ULongLong is compared unsigned before the signed result is trusted, so a value too large
      // for a signed conversion is refused. Every other integer must fit int32: 3000000000 as a
      // long long fails the range test.
      if (t == QMetaType::ULongLong && v.toULongLong() > 0x7FFFFFFFull) return std::nullopt;
      if (!ok || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
      return Value(static_cast<std::int32_t>(n));
    }
    case ArgType::Bool:
      if (t == QMetaType::Bool) return Value(v.toBool());
      // Any integer type counts as a boolean by being non-zero: 2 gives true, 0 gives false.
      if (isInteger) return Value(v.toLongLong() != 0);
      return std::nullopt;
    case ArgType::String:
      // Strings are never made from numbers, nor numbers parsed from strings: "5" for an integer
      // argument is refused.
      if (t == QMetaType::QString) return Value(fromQ(v.toString()));
      return std::nullopt;
  }
  return std::nullopt;
}

// Invoke's av argument may come already demarshalled as a list or still as a raw QDBusArgument;
// the latter is walked element by element and each element's variant is unwrapped.
QVariantList variantList(const QVariant& v) {
  if (v.userType() == qMetaTypeId<QDBusArgument>()) {
    QVariantList list;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
      QDBusVariant element;
      arg >> element;
      list << element.variant();
    }
    arg.endArray();
    return list;
  }
  return v.toList();
}

// Wording for type-mismatch messages; any type that is neither Int nor Bool reads as a string.
const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::Int: return "an integer";
    case ArgType::Bool: return "a boolean";
    default: return "a string";
  }
}

// Concatenates each argument's type letter in table order. method compares this exactly with the
// incoming signature, so an in-out argument is sent once, as an input.
QString signatureOf(const InterfaceEntry& e) {
  QString s;
  for (const auto& a : e.args) s += QChar(static_cast<char>(a.type));
  return s;
}

// The object's events, as signals addressed to its one sink.
class BusEventSink : public IKELMORAEvents {
 public:
  // Keeps a copy of the connection, the unique name of the connection that called Advise, and the
  // object's path; every signal goes only to that one name.
  BusEventSink(QDBusConnection connection, QString sinkName, QString path)
      : FConnection(std::move(connection)), FSinkName(std::move(sinkName)), FPath(std::move(path)) {}
  const QString& SinkName() const { return FSinkName; }

  // Each event's arguments are passed in the order the event interface declares them.
  void ON_ERROR(std::int32_t LastErrorCode, const WideString& LastErrorMessage) override {
    send("ON_ERROR", {QVariant::fromValue(LastErrorCode), toQ(LastErrorMessage)});
  }
  void OnProgress(std::int32_t currentValue, const WideString& progressMessage) override {
    send("OnProgress", {QVariant::fromValue(currentValue), toQ(progressMessage)});
  }
  void OnStartProgress() override { send("OnStartProgress", {}); }
  void OnEndProgress() override { send("OnEndProgress", {}); }

 private:
  // A signal the connection refuses throws Exception, so the code on the object's side that raised
  // the event sees the failure instead of losing the event quietly.
  void send(const char* name, const QVariantList& args) {
    QDBusMessage signal = QDBusMessage::createTargetedSignal(FSinkName, FPath, kEvents, QString::fromLatin1(name));
    signal.setArguments(args);
    if (!FConnection.send(signal)) throw Exception(std::string("The event sink did not take ") + name);
  }

  QDBusConnection FConnection;
  QString FSinkName;
  QString FPath;
};

}  // namespace

// ---------------------------------------------------------------- an automation object

class ObjectNode : public QDBusVirtualObject {
 public:
  // owner is the unique bus name that called CreateObject; it becomes empty once Orphan runs, and
  // Orphaned tests exactly that.
  ObjectNode(KelmoraServer& server, quint64 id, QString path, QString owner)
      : FServer(server), FId(id), FPath(std::move(path)), FOwner(std::move(owner)) {}

  const QString& Owner() const { return FOwner; }
  // The owner used the object (any call besides creating it).
  bool UsedByOwner() const { return FUsedByOwner; }
  // The creator left without using the object: it stays for other
  // connections (one busctl call per connection) until it idles.
  void Orphan() { FOwner.clear(); }
  bool Orphaned() const { return FOwner.isEmpty(); }
  // How long the object has been idle: 0 while a call runs (a modal logo
  // form may run for longer than the idle limit), else since the last call
  // ended.
  qint64 IdleMs() const {
    // While any posted call is unanswered, the object counts as not idle at all. FLastCallEnd
    // starts at construction, so a new object's idle time counts from its creation.
    if (FRunning.load() > 0) return 0;
    return nowMs() - FLastCallEnd.load();
  }
  const QString& Path() const { return FPath; }
  QString SinkName() const { return FSink ? FSink->SinkName() : QString(); }

  // Drops the doctype and node element and keeps the interface elements; the first interface
  // element and the closing tag are found by their literal text in the description.
  QString introspect(const QString&) const override {
    // Only the ORBANTIS interfaces: the standard ones are added by the bus
    // library when it is asked this way.
    const std::string xml = InterfaceDescriptionXml();
    const auto begin = xml.find("  <interface");
    const auto end = xml.rfind("</node>");
    return toQ(xml.substr(begin, end - begin));
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    FLastCallEnd = nowMs();  // calls answered here end now; the others when their work does
    // Only a call from the creator's own connection marks the object as used: when that name
    // leaves, onNameGone releases a used object but only orphans an unused one.
    if (!FOwner.isEmpty() && message.service() == FOwner) FUsedByOwner = true;
    // After Release, a call on this path gets the released error whatever its interface, for as
    // long as the node stays in the server's map until its queued Released runs.
    if (FReleased) {
      connection.send(message.createErrorReply(
          QString::fromLatin1(kErrorObjectReleased),
          QStringLiteral("The object %1 was released: create a new one with CreateObject.").arg(FPath)));
      return true;
    }
    const QString iface = message.interface();
    const QString member = message.member();
    // Introspect is matched with or without an interface name, and returns the full answer with
    // the standard interfaces.
    if (iface == kIntrospectable || (iface.isEmpty() && member == QLatin1String("Introspect"))) {
      connection.send(message.createReply(toQ(ObjectIntrospectionXml())));
      return true;
    }
    if (iface == kProperties) return properties(message, connection);
    // Without an interface, the five automation names go to automation, and any other member is
    // taken as an IKELMORA method.
    if (iface == kAutomation || (iface.isEmpty() && isAutomationMember(member))) return automation(message, connection);
    if (iface == kInterface || iface.isEmpty()) return method(message, connection);
    connection.send(message.createErrorReply(QDBusError::UnknownInterface,
                                             QStringLiteral("No interface %1 on this object.").arg(iface)));
    return true;
  }

  // Release: no new calls are taken; the printer connection closes after the
  // calls already queued, then the object goes.
  void Release(std::optional<QDBusMessage> request) {
    // Repeated calls return at once. The flag refuses new calls immediately, while the teardown
    // waits behind the work already queued on the worker, so FObject is only touched there. The
    // Release caller's reply is sent only after the printer connection is released. Released is
    // invoked queued on the server's thread, so the node and its worker are erased there and not
    // from a task the worker is running.
    if (FReleased) return;
    FReleased = true;
    QDBusConnection connection = FServer.Connection();
    KelmoraServer* server = &FServer;
    const quint64 id = FId;
    FWorker.Post([this, connection, request, server, id]() mutable {
      FObject.EventSinkChanged(nullptr);
      FObject.ReleaseConnection();
      if (request) connection.send(request->createReply());
      QMetaObject::invokeMethod(server, [server, id] { server->Released(id); }, Qt::QueuedConnection);
    });
  }

  // Called for every object whenever any name leaves; the sink is dropped only when it belongs to
  // that name, and the object is told that it has no sink.
  void SinkGone(const QString& name) {
    if (FSink && FSink->SinkName() == name) {
      FSink.reset();
      FObject.EventSinkChanged(nullptr);
    }
  }

 private:
  // These names go to automation when a call gives no interface.
  static bool isAutomationMember(const QString& m) {
    return m == QLatin1String("Release") || m == QLatin1String("Advise") || m == QLatin1String("Unadvise") ||
           m == QLatin1String("GetIDsOfNames") || m == QLatin1String("Invoke");
  }

  static void fail(const QDBusConnection& c, const QDBusMessage& m, const char* name, const QString& text) {
    c.send(m.createErrorReply(QString::fromLatin1(name), text));
  }

  static qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Runs work on the object's worker and answers with what it returns.
  void later(const QDBusMessage& message, const QDBusConnection& connection,
             std::function<QDBusMessage(const QDBusMessage&)> work) {
    // FRunning rises before the post, so IdleMs reads zero from the moment a call is queued. A
    // std::exception from the work becomes an ORBANTIS.Error.Failed reply, so such a call still
    // gets one answer, and the idle clock restarts only after the reply is sent.
    ++FRunning;
    FWorker.Post([this, message, connection, work = std::move(work)] {
      QDBusMessage reply;
      try {
        reply = work(message);
      } catch (const std::exception& e) {
        reply = message.createErrorReply(QStringLiteral("ORBANTIS.Error.Failed"), QString::fromUtf8(e.what()));
      }
      connection.send(reply);
      FLastCallEnd = nowMs();
      --FRunning;
    });
  }

  // Checks are made here on the bus thread, so a wrong call is answered at once without waiting
  // behind queued work. Unlike Invoke, the signature must match the table exactly, so there is no
  // integer widening or bool from an integer.
  bool method(const QDBusMessage& message, const QDBusConnection& connection) {
    const InterfaceEntry* e = FindEntry(message.member().toStdString());
    if (e == nullptr || e->kind != EntryKind::Method) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                               QStringLiteral("No method %1 in %2.").arg(message.member(), kInterface)));
      return true;
    }
    if (message.signature() != signatureOf(*e)) {
      connection.send(message.createErrorReply(
          QDBusError::InvalidArgs,
          QStringLiteral("%1 takes (%2), not (%3).").arg(message.member(), signatureOf(*e), message.signature())));
      return true;
    }
    std::vector<Value> args;
    const QVariantList in = message.arguments();
    for (int i = 0; i < in.size(); ++i) {
      auto value = convert(in[i], e->args[static_cast<std::size_t>(i)].type);
      if (!value) {  // cannot happen after the signature matched; never dereference blindly
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Argument %1 has the wrong type.").arg(i + 1)));
        return true;
      }
      args.push_back(*value);
    }
    // args is captured by value and the lambda is mutable: in-out values that the call writes into
    // args follow the result in the reply, in table order.
    later(message, connection, [this, e, args](const QDBusMessage& m) mutable {
      const std::optional<Value> result = e->call(FObject, args);
      QVariantList out;
      if (result) out << toVariant(*result);
      for (std::size_t i = 0; i < e->args.size(); ++i)
        if (e->args[i].inOut) out << toVariant(args[i]);
      return m.createReply(out);
    });
    return true;
  }

  bool properties(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QVariantList in = message.arguments();
    // GetAll ignores its interface argument and reads every PropertyRead entry on the worker, one
    // call after another.
    if (member == QLatin1String("GetAll")) {
      later(message, connection, [this](const QDBusMessage& m) {
        QVariantMap all;
        for (const InterfaceEntry& e : InterfaceEntries()) {
          if (e.kind != EntryKind::PropertyRead) continue;
          std::vector<Value> none;
          all.insert(QString::fromStdString(e.name), toVariant(*e.call(FObject, none)));
        }
        return m.createReply(QVariant::fromValue(all));
      });
      return true;
    }
    // Get and Set accept the IKELMORA interface name or an empty one; the second argument is the
    // property's name, matched exactly.
    if (in.size() < 2 || (in[0].toString() != kInterface && !in[0].toString().isEmpty())) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property.")));
      return true;
    }
    const std::string name = in[1].toString().toStdString();
    const InterfaceEntry* read = FindEntry(name);
    if (read == nullptr || read->kind != EntryKind::PropertyRead) {
      connection.send(message.createErrorReply(QDBusError::UnknownProperty,
                                               QStringLiteral("No property %1.").arg(in[1].toString())));
      return true;
    }
    if (member == QLatin1String("Get")) {
      later(message, connection, [this, read](const QDBusMessage& m) {
        std::vector<Value> none;
        return m.createReply(QVariant::fromValue(QDBusVariant(toVariant(*read->call(FObject, none)))));
      });
      return true;
    }
    if (member == QLatin1String("Set") && in.size() == 3) {
      // The setter is found by the read entry's DispId, so a writable property's write entry
      // shares its DispId. The value is converted to the setter's single argument type with the
      // same widening as Invoke.
      const InterfaceEntry* write = FindEntry(read->dispId, EntryKind::PropertyWrite);
      auto value = convert(in[2], write->args[0].type);
      if (!value) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                 QStringLiteral("%1 takes %2.")
                                                     .arg(in[1].toString(), QString::fromLatin1(typeName(write->args[0].type)))));
        return true;
      }
      later(message, connection, [this, write, value](const QDBusMessage& m) {
        std::vector<Value> args {*value};
        write->call(FObject, args);
        return m.createReply();
      });
      return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No method %1.").arg(member)));
    return true;
  }

  // Everything here except Release is answered at once on the bus thread; Release replies from the
  // worker once its teardown has run.
  bool automation(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QVariantList in = message.arguments();
    if (member == QLatin1String("Release")) {
      Release(message);
      return true;
    }
    if (member == QLatin1String("Advise")) {
      if (FSink) {
        fail(connection, message, "ORBANTIS.Error.AdviseLimit",
             QStringLiteral("0x80040202 The object has an event sink already: one sink per object."));
        return true;
      }
      // One sink per object, bound to the unique name of whoever calls Advise, which need not be
      // the creator.
      FSink = std::make_shared<BusEventSink>(FServer.Connection(), message.service(), FPath);
      // The sink goes with its connection, whoever created the object.
      FServer.Watch(message.service());
      // Cookies count up from 1 for each object, so a stale one is refused: Advise gives 1,
      // Unadvise(1) succeeds, the next Advise gives 2, and a later Unadvise(1) fails.
      FCookie = FNextCookie++;
      FObject.EventSinkChanged(FSink);
      connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(FCookie))));
      return true;
    }
    if (member == QLatin1String("Unadvise")) {
      if (!FSink || in.size() != 1 || in[0].toUInt() != FCookie) {
        fail(connection, message, "ORBANTIS.Error.NoConnection",
             QStringLiteral("0x80040200 No event sink is connected with that cookie."));
        return true;
      }
      FSink.reset();
      FObject.EventSinkChanged(nullptr);
      connection.send(message.createReply());
      return true;
    }
    if (member == QLatin1String("GetIDsOfNames")) {
      QList<int> ids;
      // Every name must be known: the first unknown one fails the whole call, and no partial list
      // of ids is returned.
      for (const QString& name : in.value(0).toStringList()) {
        const InterfaceEntry* e = findByName(name);
        if (e == nullptr) {
          fail(connection, message, "ORBANTIS.Error.UnknownName", QStringLiteral("0x80020006 Unknown name: %1").arg(name));
          return true;
        }
        ids << e->dispId;
      }
      connection.send(message.createReply(QVariant::fromValue(ids)));
      return true;
    }
    if (member == QLatin1String("Invoke")) return invoke(message, connection);
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No method %1.").arg(member)));
    return true;
  }

  // An exact match through FindEntry comes first. Otherwise the first entry in table order that is
  // not a property write and whose name matches ignoring case is taken, so a lower-case spelling
  // still finds its method or property.
  static const InterfaceEntry* findByName(const QString& name) {
    if (const InterfaceEntry* e = FindEntry(name.toStdString())) return e;
    // Late binding has always matched names regardless of case.
    for (const auto& e : InterfaceEntries())
      if (e.kind != EntryKind::PropertyWrite && QString::fromStdString(e.name).compare(name, Qt::CaseInsensitive) == 0)
        return &e;
    return nullptr;
  }

  bool invoke(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList in = message.arguments();
    // The exact signature is required: a DispId, the flags and an array of variants.
    if (message.signature() != QLatin1String("iuav")) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invoke takes (iuav).")));
      return true;
    }
    const std::int32_t dispId = in[0].toInt();
    const uint flags = in[1].toUInt();
    const InterfaceEntry* e = nullptr;
    // The flag bits are tried in a fixed order: 4 for a property write, then 2 for a property
    // read, then 1 for a method. Flags 3 on a DispId that is only a method find no read entry and
    // fall through to the method.
    if (flags & 4u) e = FindEntry(dispId, EntryKind::PropertyWrite);
    if (e == nullptr && (flags & 2u)) e = FindEntry(dispId, EntryKind::PropertyRead);
    if (e == nullptr && (flags & 1u)) e = FindEntry(dispId, EntryKind::Method);
    if (e == nullptr) {
      fail(connection, message, "ORBANTIS.Error.MemberNotFound",
           QStringLiteral("0x80020003 No member with identifier %1 for flags %2.").arg(dispId).arg(flags));
      return true;
    }
    const QVariantList given = variantList(in[2]);
    // The count must match exactly: there are no optional arguments.
    if (static_cast<std::size_t>(given.size()) != e->args.size()) {
      fail(connection, message, "ORBANTIS.Error.BadParamCount",
           QStringLiteral("0x8002000E %1 takes %2 arguments, %3 given.")
               .arg(QString::fromStdString(e->name))
               .arg(e->args.size())
               .arg(given.size()));
      return true;
    }
    std::vector<Value> args;
    for (int i = 0; i < given.size(); ++i) {
      const ArgSpec& argument = e->args[static_cast<std::size_t>(i)];
      auto value = convert(given[i], argument.type);
      if (!value) {
        fail(connection, message, "ORBANTIS.Error.TypeMismatch",
             QStringLiteral("0x80020005 Argument %1 (%2) of %3 must be %4.")
                 .arg(i + 1)
                 .arg(QString::fromStdString(argument.name), QString::fromStdString(e->name),
                      QString::fromLatin1(typeName(argument.type))));
        return true;
      }
      args.push_back(*value);
    }
    // The reply is the result as a variant (an empty string when the entry returns nothing)
    // followed by every argument as it stands after the call, in-out or not.
    later(message, connection, [this, e, args](const QDBusMessage& m) mutable {
      const std::optional<Value> result = e->call(FObject, args);
      QVariantList after;
      for (const auto& v : args) after << toVariant(v);
      const QVariant r = result ? toVariant(*result) : QVariant::fromValue(QString());
      return m.createReply(QVariantList {QVariant::fromValue(QDBusVariant(r)), QVariant::fromValue(after)});
    });
    return true;
  }

  KelmoraServer& FServer;
  quint64 FId;
  QString FPath;
  QString FOwner;
  bool FReleased = false;
  bool FUsedByOwner = false;
  std::atomic<int> FRunning {0};             // calls posted to the worker and not yet answered
  // Starts at construction, so an object that is never called ages from its creation.
  std::atomic<qint64> FLastCallEnd {nowMs()};
  std::shared_ptr<BusEventSink> FSink;
  // Zero while no sink is advised; the next cookie goes on counting across Advise calls.
  uint FCookie = 0;
  uint FNextCookie = 1;
  // Declared before the worker: the worker ends (running what is queued)
  // before the object goes.
  TKELMORA FObject;
  ObjectWorker FWorker;
};

// ---------------------------------------------------------------- the class object

class ClassNode : public QDBusVirtualObject {
 public:
  // Holds a reference to the server, which owns this node and outlives it.
  explicit ClassNode(KelmoraServer& server) : FServer(server) {}

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "  <interface name=\"ORBANTIS.KELMORA\">\n"
        "    <method name=\"CreateObject\">\n"
        "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
        "    </method>\n"
        "  </interface>\n");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // The class object takes the calls of every path below it: an object's
    // go to that object, and a path whose object is gone gets an answer that
    // says so, not the bus library's "no such object".
    if (message.path() != kObjectRoot) {
      // Find parses the id from the path; a tail that is not a number, or the id of an object
      // already erased, gets the released answer.
      if (ObjectNode* node = FServer.Find(message.path())) return node->handleMessage(message, connection);
      connection.send(message.createErrorReply(
          QString::fromLatin1(kErrorObjectReleased),
          QStringLiteral("The object %1 was released (or never made): create a new one with CreateObject.")
              .arg(message.path())));
      return true;
    }
    const QString iface = message.interface();
    // The root's introspection lists only CreateObject; the object paths below it are not listed.
    if (message.member() == QLatin1String("Introspect") && (iface.isEmpty() || iface == kIntrospectable)) {
      QString xml = QStringLiteral(
                        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
                    introspect(message.path()) + QStringLiteral("</node>\n");
      connection.send(message.createReply(xml));
      return true;
    }
    if (message.member() == QLatin1String("CreateObject") && (iface.isEmpty() || iface == kClassInterface)) {
      // A call the bus routed here before this server gave up its name: it
      // is served if the name can be taken back, else the caller is told to
      // call again (the new server has the name).
      if (FServer.Ending() && !FServer.Reclaim()) {
        connection.send(message.createErrorReply(
            QString::fromLatin1(kErrorServerEnding),
            QStringLiteral("This ORBANTIS server was ending and a new one has taken its place: call CreateObject "
                           "again.")));
        return true;
      }
      // The caller's unique name becomes the owner and is watched, so the object can follow that
      // client off the bus.
      const QString path = FServer.CreateObject(message.service());
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
      return true;
    }
    connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                             QStringLiteral("No method %1 on the class object.").arg(message.member())));
    return true;
  }

 private:
  KelmoraServer& FServer;
};

// ---------------------------------------------------------------- the server

KelmoraServer::KelmoraServer(QDBusConnection connection, bool startedByBus)
    : FConnection(std::move(connection)), FStartedByBus(startedByBus) {
  // Reports only names that leave the bus. Names are added one by one, for each creator and each
  // sink.
  FWatcher = new QDBusServiceWatcher(this);
  FWatcher->setConnection(FConnection);
  FWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                   [this](const QString& name) { onNameGone(name); });
  bool ok = false;
  // ORBANTIS_ORPHAN_IDLE_MS sets the orphan idle limit only when it parses as a positive number; a
  // zero, negative or non-numeric value leaves the default.
  const qint64 idle = qEnvironmentVariable("ORBANTIS_ORPHAN_IDLE_MS").toLongLong(&ok);
  if (ok && idle > 0) FOrphanIdleMs = idle;
  auto* sweep = new QTimer(this);
  QObject::connect(sweep, &QTimer::timeout, this, [this] { releaseIdleOrphans(); });
  // The sweep runs every quarter of the idle limit, kept between 100 ms and 30 s. A 20000 ms limit
  // sweeps every 5000 ms, so an orphan goes between 20 and 25 s after its last call ends.
  sweep->start(static_cast<int>(std::clamp<qint64>(FOrphanIdleMs / 4, 100, 30000)));
}

// ReleaseAll only posts teardown to each worker. Clearing the map then destroys each node, and the
// worker, declared after the object, runs what is queued before the object goes. The root is
// unregistered last.
KelmoraServer::~KelmoraServer() {
  ReleaseAll();
  FObjects.clear();
  if (FClassNode) FConnection.unregisterObject(kObjectRoot);
}

// The object tree is registered before the name is requested, so a call that reaches this process
// by the name finds the root already in place.
bool KelmoraServer::Start(QString* error) {
  FClassNode = std::make_unique<ClassNode>(*this);
  if (!FConnection.registerVirtualObject(kObjectRoot, FClassNode.get(), QDBusConnection::SubPath)) {
    if (error) *error = QStringLiteral("Cannot register %1 on the bus.").arg(kObjectRoot);
    return false;
  }
  // Fails when another connection holds the name, for example a second server already running.
  if (!FConnection.registerService(QString::fromLatin1(BUS_NAME))) {
    if (error) {
      *error = QStringLiteral("The bus name %1 is taken: is another ORBANTIS server running?")
                   .arg(QString::fromLatin1(BUS_NAME));
      const QString why = FConnection.lastError().message();
      if (!why.isEmpty()) *error += QStringLiteral(" (%1)").arg(why);
    }
    return false;
  }
  return true;
}

// Ids only count up within a process, so the path of a released object never reaches a newer one.
QString KelmoraServer::CreateObject(const QString& owner) {
  const quint64 id = FNextId++;
  const QString path = kObjectRoot + QLatin1Char('/') + QString::number(id);
  FObjects.emplace(id, std::make_unique<ObjectNode>(*this, id, path, owner));
  Watch(owner);
  return path;
}

void KelmoraServer::Watch(const QString& uniqueName) {
  // Empty names and names already watched are skipped, so one watch covers all of a client's
  // objects and sinks.
  if (!uniqueName.isEmpty() && !FWatcher->watchedServices().contains(uniqueName)) FWatcher->addWatchedService(uniqueName);
}

void KelmoraServer::onNameGone(const QString& uniqueName) {
  // A client that leaves the bus takes the objects it used with it, and its
  // sinks. An object its creator never used was made for other connections
  // (busctl makes one connection per call): it stays until it idles.
  for (auto& [id, node] : FObjects) {
    // Sinks are dropped on every object, whichever connection created it.
    node->SinkGone(uniqueName);
    if (node->Owner() != uniqueName) continue;
    if (node->UsedByOwner()) node->Release(std::nullopt);
    else node->Orphan();
  }
  // The watch on the name is removed once its objects and sinks have been handled.
  FWatcher->removeWatchedService(uniqueName);
}

// Release returns at once for an orphan already released whose node is still in the map, so a slow
// teardown is not started twice.
void KelmoraServer::releaseIdleOrphans() {
  for (auto& [id, node] : FObjects)
    if (node->Orphaned() && node->IdleMs() >= FOrphanIdleMs) node->Release(std::nullopt);
}

// Accepts only the root, a slash and a decimal id: a deeper path such as the root followed by /3/x
// fails the number parse and finds nothing.
ObjectNode* KelmoraServer::Find(const QString& path) {
  const QString prefix = kObjectRoot + QLatin1Char('/');
  if (!path.startsWith(prefix)) return nullptr;
  bool ok = false;
  const quint64 id = path.mid(prefix.size()).toULongLong(&ok);
  const auto it = ok ? FObjects.find(id) : FObjects.end();
  return it == FObjects.end() ? nullptr : it->second.get();
}

// Erasing destroys the node and its worker. Only a server started by the bus with a quit function
// plans its end, and after 100 ms EndWhenIdle checks again, so an object made meanwhile keeps the
// server running.
void KelmoraServer::Released(quint64 id) {
  FObjects.erase(id);
  if (FStartedByBus && FObjects.empty() && FQuit) {
    // Let the last replies leave, and a till that makes an object per
    // receipt come back, before the server ends.
    QTimer::singleShot(100, this, [this] { EndWhenIdle(); });
  }
}

// Returns without effect while objects exist, without a quit function, or when ending has already
// begun, so repeated timers do not unregister the name twice.
void KelmoraServer::EndWhenIdle() {
  if (!FObjects.empty() || !FQuit || FEnding) return;
  // The name goes first: from the bus's answer on, a call for the class
  // object starts a new server instead of reaching this one as it ends.
  FEnding = true;
  FConnection.unregisterService(QString::fromLatin1(BUS_NAME));
  // The calls the bus routed here before are answered, then the process ends
  // (unless one of them took the name back and made an object).
  QTimer::singleShot(kEndGraceMs, this, [this] {
    // Checked again after the grace period: a Reclaim clears FEnding and fills the map with a new
    // object, and either one keeps the process running.
    if (FEnding && FObjects.empty() && FQuit) FQuit();
  });
}

// Returns true without effect while not ending. Otherwise it tries to take the name back, and a
// failure means another server now holds it.
bool KelmoraServer::Reclaim() {
  if (!FEnding) return true;
  if (!FConnection.registerService(QString::fromLatin1(BUS_NAME))) return false;
  FEnding = false;
  return true;
}

// Only starts each object's release; the nodes leave the map later through Released, or when the
// destructor clears it.
void KelmoraServer::ReleaseAll() {
  for (auto& [id, node] : FObjects) node->Release(std::nullopt);
}

}  // namespace orbantis::automation
