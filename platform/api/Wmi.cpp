#include "platform/api/Wmi.h"

#include <algorithm>

#include "platform/api/RuntimeError.h"
#include "platform/api/WmiMoniker.h"
#include "platform/api/WmiProviders.h"
#include "platform/api/WqlReader.h"
#include "platform/host/Text.h"

namespace wmi {

namespace {

RuntimeError InvalidClass() { return {WBEM_E_INVALID_CLASS, "SWbemServicesEx", "Invalid class"}; }
RuntimeError ObjectDoesntSupport() {
    return {OBJECT_DOESNT_SUPPORT, "SWbemObjectEx", "Object doesn't support this property or method"};
}

}  // namespace

// --- Object -------------------------------------------------------------------------------
Object::Object(const ClassProvider& cls, std::vector<PropertyValue> properties)
    : class_(&cls), properties_(std::move(properties)) {}

Object::Object(const ClassProvider& cls, std::vector<PropertyValue> properties, std::shared_ptr<const Object> target)
    : class_(&cls), properties_(std::move(properties)), target_(std::move(target)) {}

const Object& Object::TargetInstance() const {
    if (!target_) throw ObjectDoesntSupport();
    return *target_;
}

const std::string& Object::ClassName() const { return class_->name; }

bool Object::HasProperty(const std::string& name) const {
    return std::any_of(properties_.begin(), properties_.end(),
                       [&](const PropertyValue& p) { return platform::TextCompareEqual(p.name, name); });
}

vb::Variant Object::Property(const std::string& name) const {
    for (const PropertyValue& p : properties_)
        if (platform::TextCompareEqual(p.name, name)) return p.value;
    throw ObjectDoesntSupport();
}

vb::Variant Object::ExecMethod(const std::string& name, std::vector<vb::Variant>& arguments) const {
    for (const ClassMethod& method : class_->methods)
        if (platform::TextCompareEqual(method.name, name)) return method.body(*this, arguments);
    throw ObjectDoesntSupport();
}

long Object::GetOwner(std::string& user, std::string& domain) const {
    std::vector<vb::Variant> arguments(2);
    const long result = static_cast<long>(ExecMethod("GetOwner", arguments).ToNumber());
    user = arguments[0].ToText();
    domain = arguments[1].ToText();
    return result;
}

long Object::Terminate(long reason) const {
    std::vector<vb::Variant> arguments{reason};
    return static_cast<long>(ExecMethod("Terminate", arguments).ToNumber());
}

// --- the service ------------------------------------------------------------------------------
Services GetObject(const std::string& text) {
    Moniker moniker = ParseMoniker(text);
    if (!IsThisMachine(moniker.server))
        throw RuntimeError(RPC_S_SERVER_UNAVAILABLE, "SWbemLocator", "The RPC server is unavailable.");
    if (!platform::TextCompareEqual(moniker.nameSpace, "root\\cimv2"))
        throw RuntimeError(WBEM_E_INVALID_NAMESPACE, "SWbemLocator", "Invalid namespace");
    if (!moniker.objectPath.empty())
        throw RuntimeError(WBEM_E_NOT_SUPPORTED, "SWbemLocator", "Not supported");
    return Services(std::move(moniker));
}

ObjectSet Services::ExecQuery(const std::string& wql) const {
    const WqlQuery query = ParseWql(wql);
    const ClassProvider* cls = FindClass(query.className);
    if (!cls) throw InvalidClass();
    CheckPropertiesOf(*cls, query);
    ObjectSet result;
    for (Object& object : cls->instances(*cls)) {
        const bool keep = std::all_of(query.conditions.begin(), query.conditions.end(),
                                      [&](const WqlCondition& c) { return Matches(object, c); });
        if (keep) result.push_back(std::move(object));
    }
    return result;
}

ObjectSet Services::InstancesOf(const std::string& className) const {
    const ClassProvider* cls = FindClass(className);
    if (!cls) throw InvalidClass();
    return cls->instances(*cls);
}

}  // namespace wmi
