#pragma once
// The WQL reader: a query's text as the class, properties and conditions it
// names, checked against the class it asks for.
#include "platform/api/RuntimeError.h"
#include "platform/api/Wmi.h"

namespace wmi {

RuntimeError InvalidQuery();
// Raises "Invalid query" for a property the class does not have.
void CheckPropertiesOf(const ClassProvider& cls, const WqlQuery& query);

}  // namespace wmi
