// The D-Bus face's descriptions of the automation object, generated from
// the interface table (uORBANTIS/InterfaceTable.h).
#pragma once

#include <string>

namespace orbantis::automation {

// The introspection XML of an automation object: the standard interfaces,
// ORBANTIS.IKELMORA in table order with its annotations, the events and
// ORBANTIS.Automation.
std::string ObjectIntrospectionXml();
// The interface description installed beside the service file: the same
// three ORBANTIS interfaces.
std::string InterfaceDescriptionXml();

}  // namespace orbantis::automation
