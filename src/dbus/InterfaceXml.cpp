/*
 * Builds the D-Bus introspection XML of the automation object as plain strings. ikelmora walks the
 * interface table twice, once for methods and once for readable properties. events and automation
 * add fixed text, and the three together form the body that both public functions wrap in the same
 * doctype and node element. ObjectIntrospectionXml puts the standard Introspectable and Properties
 * interfaces before that body, while InterfaceDescriptionXml returns only the three ORBANTIS
 * interfaces, so a file written from it matches what the server answers. Argument names and every
 * annotation value pass through escape before they land inside an attribute.
 */
#include "dbus/InterfaceXml.h"
#include "printer_model/CommandTable.h"
#include "uORBANTIS/InterfaceTable.h"
#include "uORBANTIS/MethodDocs.h"

namespace orbantis::automation {
namespace {

// Replaces the four characters that could end a double-quoted attribute or open markup with entity
// references and copies every other byte unchanged, UTF-8 sequences included: a<b"c becomes
// a&lt;b&quot;c, and an empty string stays empty.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The documentation annotation D-Bus browsers show.
constexpr const char* kDocString = "org.gtk.GDBus.DocString";

// The ArgType value itself, cast to a char, is the D-Bus signature letter, the same cast
// signatureOf in KelmoraBus uses to check calls. Without a doc the element closes itself; with one
// it opens, holds one DocString annotation and closes.
std::string arg(const std::string& name, ArgType type, const char* direction, const std::string& doc = {}) {
  const std::string open = "      <arg name=\"" + escape(name) + "\" type=\"" + std::string(1, static_cast<char>(type)) +
                           "\" direction=\"" + direction + "\"";
  if (doc.empty()) return open + "/>\n";
  return open + ">\n        <annotation name=\"" + kDocString + "\" value=\"" + escape(doc) + "\"/>\n      </arg>\n";
}

// The default six-space indent puts the annotation inside a method or property; annotations on the
// interface itself pass four spaces.
std::string annotation(const char* name, const std::string& value, const char* indent = "      ") {
  return std::string(indent) + "<annotation name=\"" + name + "\" value=\"" + escape(value) + "\"/>\n";
}

// The annotations on the interface carry the type library's and the class's identity, so the D-Bus
// description can be tied to the COM class it mirrors.
std::string ikelmora() {
  std::string x = "  <interface name=\"ORBANTIS.IKELMORA\">\n";
  x += annotation("ORBANTIS.TypeLib", "ORBANTIS", "    ");
  x += annotation("ORBANTIS.TypeLib.Version", "1.0", "    ");
  x += annotation("ORBANTIS.TypeLib.Lcid", "1033", "    ");
  x += annotation("ORBANTIS.TypeLib.HelpString", "ORBANTIS Library", "    ");
  x += annotation("ORBANTIS.TypeLib.Uuid", TYPELIB_UUID, "    ");
  x += annotation("ORBANTIS.HelpString", "Dispatch interface for KELMORA Object", "    ");
  x += annotation("ORBANTIS.Uuid", IKELMORA_UUID, "    ");
  x += annotation("ORBANTIS.Class", "KELMORA", "    ");
  x += annotation("ORBANTIS.Class.Uuid", KELMORA_UUID, "    ");
  // Methods come in table order. In arguments are listed first, then the result as an out argument
  // named Result, then each in-out argument again as an out. That is the order in which KelmoraBus
  // builds a method's reply: the result, then the in-out values.
  for (const auto& e : InterfaceEntries()) {
    if (e.kind != EntryKind::Method) continue;
    x += "    <method name=\"" + e.name + "\">\n";
    for (const auto& a : e.args) x += arg(a.name, a.type, "in", ArgumentDoc(e, a.name));
    if (e.result) x += arg("Result", *e.result, "out", ResultDoc(e));
    for (const auto& a : e.args)
      if (a.inOut) x += arg(a.name, a.type, "out", ArgumentDoc(e, a.name));
    x += annotation("ORBANTIS.DispId", std::to_string(e.dispId));
    if (const std::string doc = MethodSummary(e); !doc.empty()) x += annotation(kDocString, doc);
    x += "    </method>\n";
  }
  // Only PropertyRead entries make a property, typed by the read entry's result letter, so each
  // such entry is expected to carry a result. A matching write entry, if any, is not listed
  // separately.
  for (const InterfaceEntry& property : InterfaceEntries()) {
    if (property.kind != EntryKind::PropertyRead) continue;
    const InterfaceEntry* e = &property;
    x += "    <property name=\"" + e->name + "\" type=\"" + std::string(1, static_cast<char>(*e->result)) +
         "\" access=\"readwrite\">\n";
    x += annotation("ORBANTIS.DispId", std::to_string(e->dispId));
    x += "    </property>\n";
  }
  x += "  </interface>\n";
  return x;
}

// Fixed text, not taken from the table: the signal names, argument order and DispIds must stay in
// step with the IKELMORAEvents callbacks, which BusEventSink sends under the same names and with
// the same arguments.
std::string events() {
  return "  <interface name=\"ORBANTIS.IKELMORAEvents\">\n" +
         annotation("ORBANTIS.Uuid", IKELMORAEVENTS_UUID, "    ") +
         "    <signal name=\"ON_ERROR\">\n"
         "      <arg name=\"LastErrorCode\" type=\"i\"/>\n"
         "      <arg name=\"LastErrorMessage\" type=\"s\"/>\n" +
         annotation("ORBANTIS.DispId", "201") +
         "    </signal>\n"
         "    <signal name=\"OnProgress\">\n"
         "      <arg name=\"currentValue\" type=\"i\"/>\n"
         "      <arg name=\"progressMessage\" type=\"s\"/>\n" +
         annotation("ORBANTIS.DispId", "202") +
         "    </signal>\n"
         "    <signal name=\"OnStartProgress\">\n" +
         annotation("ORBANTIS.DispId", "203") +
         "    </signal>\n"
         "    <signal name=\"OnEndProgress\">\n" +
         annotation("ORBANTIS.DispId", "204") +
         "    </signal>\n"
         "  </interface>\n";
}

// The generic late-binding surface. Invoke answers with the result as a variant followed by every
// argument after the call, which is how in-out values come back to a client that uses DispIds.
std::string automation() {
  return "  <interface name=\"ORBANTIS.Automation\">\n"
         "    <method name=\"Release\"/>\n"
         "    <method name=\"Advise\">\n"
         "      <arg name=\"cookie\" type=\"u\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"Unadvise\">\n"
         "      <arg name=\"cookie\" type=\"u\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"GetIDsOfNames\">\n"
         "      <arg name=\"names\" type=\"as\" direction=\"in\"/>\n"
         "      <arg name=\"dispIds\" type=\"ai\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"Invoke\">\n"
         "      <arg name=\"dispId\" type=\"i\" direction=\"in\"/>\n"
         "      <arg name=\"flags\" type=\"u\" direction=\"in\"/>\n"
         "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
         "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
         "      <arg name=\"args\" type=\"av\" direction=\"out\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

// The same doctype text is written inline by the class node in KelmoraBus for its own
// introspection answer.
const char* kDoctype =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n";

}  // namespace

// ObjectNode::introspect cuts this string from the first interface element up to the closing node
// tag, so any text added must keep the doctype and node element before the interfaces and the
// closing tag last.
std::string InterfaceDescriptionXml() {
  return std::string(kDoctype) + "<node>\n" + ikelmora() + events() + automation() + "</node>\n";
}

// The two standard interfaces listed here are the ones ObjectNode answers itself (Introspect and
// the Properties calls), so the answer describes exactly what the object handles.
std::string ObjectIntrospectionXml() {
  std::string x = std::string(kDoctype) + "<node>\n";
  x += "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
       "    <method name=\"Introspect\">\n"
       "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
       "    </method>\n"
       "  </interface>\n"
       "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
       "    <method name=\"Get\">\n"
       "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
       "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
       "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
       "    </method>\n"
       "    <method name=\"Set\">\n"
       "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
       "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
       "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
       "    </method>\n"
       "    <method name=\"GetAll\">\n"
       "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
       "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
       "    </method>\n"
       "  </interface>\n";
  x += ikelmora() + events() + automation() + "</node>\n";
  return x;
}

}  // namespace orbantis::automation
